// The qualities chosen for the conversion targets (the options window's Formats, tonvera-cli's options),
// and their one-line text form kept in the settings file.
#pragma once
#include <QString>
#include <optional>

namespace tonvera::settings {

// An unset MP3, Ogg or WMA value keeps what each mode makes of its own (WAV to MP3 at 320 kbit/s, MP3
// and WAV to Ogg at 128, WMA profile 41, else the component's defaults); a set one applies to every mode
// of that target. FLAC, Opus and M4A apply to file conversions and CD rips alike.
struct TargetQualities {
    std::optional<int> mp3BitRate;      // kbit/s
    std::optional<int> mp3Vbr;          // LAME's VBR quality 0-9 (-V); when set, MP3 is VBR and
                                        // mp3BitRate is not used, in file conversions and CD rips alike
    std::optional<int> oggBitRate;      // kbit/s, average
    std::optional<int> wmaProfile;      // see audiofile::wmaProfiles()
    int flacLevel = 5;                  // 0-8
    int opusBitRate = 128;              // kbit/s, 6-256
    bool m4aLossless = false;           // ALAC instead of AAC
    int aacBitRate = 192;               // kbit/s, 32-320

    bool operator==(const TargetQualities&) const = default;

    // "mp3=default ogg=default wma=default flac=5 opus=128 aac=192 m4a=aac", with "mp3=V2" for a VBR
    // quality; fromText reads what toText writes, and takes a missing, unknown or out-of-range value as
    // its default (so a program that knows no VBR reads "mp3=V2" as the mode's own bit rate).
    QString toText() const;
    static TargetQualities fromText(const QString& text);
};

} // namespace tonvera::settings
