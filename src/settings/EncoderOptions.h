// The MP3 encoder choices of the options window, and the values the options window remembers between
// its showings. The CD extraction builds its encoder configuration from an EncoderValues; nothing here knows LAME.
#pragma once
#include <QString>
#include <QStringList>

namespace tonvera::settings {

// The quality list's entries (index 0 to 9) and the bit rate list's entries (index 0 to 13), in kbit/s.
const QStringList& qualityEntries();
const QStringList& bitrateEntries();

// The encoder values as the options window offers them to Start Convert.
struct EncoderValues {
    int qualityIndex = -1;  // entry of qualityEntries(); -1 when none is selected
    QString bitrateText;    // the bit rate box's text as it stands, a list entry or typed ("128kbps")
    bool copyright = false;
    bool original = false;
    bool private_ = false;
    bool crc = false;

    // Quality "Normal", bit rate "160", all four flags off: the choices every run starts from.
    static EncoderValues startValues();

    // kbit/s: the number at the start of bitrateText (leading blanks skipped) rounded to the nearest whole
    // number, halves to the even one; 0 when the text does not start with a number.
    int bitrateKbps() const;
    // True when bitrateKbps() is one of bitrateEntries(): the rates the encoder takes for a CD's 44100 Hz.
    bool hasListedBitrate() const;

    bool operator==(const EncoderValues&) const = default;
};

} // namespace tonvera::settings
