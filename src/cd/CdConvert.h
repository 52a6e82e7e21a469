// The CD branch of Start Convert: the encoder configuration built from the options window's values,
// and the walk over the checked rows of the track list, one extraction per row.
#pragma once
#include "cd/RipObserver.h"
#include "cd/TrackList.h"
#include "components/cdrom/Drive.h"
#include "components/lame/Mp3Encoder.h"
#include "settings/EncoderOptions.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tonvera::cd {

// The quality list's entry (0 "Low" .. 9 "Studio") as an encoder preset; Normal for no entry.
lame::Preset presetForQuality(int index);
// The encoder configuration of one Start Convert from the options window's values: 44100 Hz, joint
// stereo, MPEG-1, constant bit rate; the bit rate text's number (a rate MPEG-1 layer III does not have
// is refused by the encoder with "Invalid format parameters").
lame::Mp3EncoderConfig buildEncoderConfig(const settings::EncoderValues& values);

// folder, one separator, the row's text made safe as a file name, extension (".wav", ".mp3").
QString trackFilePath(const QString& folder, const QString& rowText, const QString& extension);

struct CdRunSummary {
    int complete = 0;
    int failed = 0;
    bool stopped = false;   // a Cancel ended the run
    QStringList outputs;    // the files kept, under their final names
};

// Creates the output folder (last level only) when nothing has its name, and extracts every checked
// row i (from 1) - the disc's i-th track - into MP3 files with the encoder values' configuration or into
// WAV files, until a Cancel. A data track is refused with a message. Each track is written under a
// temporary name and gets the row's name ("Track 1.wav", or "Track 1 (2).wav" when that is taken) once
// it is kept; a track that fails leaves nothing.
CdRunSummary startCdConvert(cdrom::Drive& drive, const std::vector<TrackRow>& rows, bool mp3,
                            const settings::EncoderValues& encoder, const QString& outputFolder, RipObserver& ui);

} // namespace tonvera::cd
