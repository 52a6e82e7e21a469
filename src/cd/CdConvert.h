// The CD branch of Start Convert: the encoder configuration built from the options window's values,
// and the walk over the checked rows of the track list, one extraction per row.
#pragma once
#include "cd/RipObserver.h"
#include "cd/TrackList.h"
#include "components/lame/LameEnc.h"
#include "settings/EncoderOptions.h"

#include <QString>

#include <vector>

namespace tonvera::cd {

// The quality list's entry as a LAME preset number; 0 for no entry.
int32_t PresetForQuality(int index);
// The record of one Start Convert from the options window's values: 44100 Hz, joint stereo, MPEG-1,
// constant bit rate; the bit rate text's number (negative numbers keep their two's-complement bits).
lame_enc::BE_CONFIG BuildEncoderConfig(const settings::EncoderValues& values);

// folder, one separator, the row's text made safe as a file name, extension (".wav", ".mp3").
QString TrackFilePath(const QString& folder, const QString& rowText, const QString& extension);

struct CdRunSummary {
    int complete = 0;
    int failed = 0;
    bool stopped = false;   // a Cancel ended the run
};

// Clears flgStop and flgDeleteFile, creates the output folder (last level only) when nothing has its
// name, and extracts every checked row i (from 1) from entry i to entry i + 1 of modAKRip32::CDToc,
// into MP3 files with the encoder values' configuration or into WAV files, until a Cancel.
CdRunSummary StartCdConvert(const std::vector<TrackRow>& rows, bool mp3, const settings::EncoderValues& encoder,
                            const QString& outputFolder, RipObserver& ui);

} // namespace tonvera::cd
