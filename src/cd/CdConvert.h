// The CD branch of Start Convert: the encoder configuration built from the options window's values,
// and the walk over the checked rows of the track list, one extraction per row.
#pragma once
#include "cd/RipObserver.h"
#include "cd/TrackList.h"
#include "components/lame/LameEnc.h"

#include <QString>

#include <vector>

namespace tonvera::cd {

// The options window's encoder controls as they are at Start Convert.
struct EncoderOptions {
    QString bitrateText = QStringLiteral("160");   // cmbBitrate's text (editable)
    int qualityIndex = 1;                          // cmbQuality's entry, -1 for none ("Normal" is 1)
    bool copyright = false;
    bool original = false;
    bool privateFlag = false;
    bool crc = false;
};

// The quality list's entries, in list order.
inline constexpr const char* QualityEntries[] = {"Low", "Normal", "High", "Voice", "Phone",
                                                 "Radio", "Tape", "Hifi", "CD", "Studio"};

// The number the text starts with, rounded to the nearest whole number (halves to even); 0 when the
// text does not start with a number (or its number lies outside 32 bits).
uint32_t BitrateFromText(const QString& text);
// The quality list's entry as a LAME preset number; 0 for no entry.
int32_t PresetForQuality(int index);
lame_enc::BE_CONFIG BuildEncoderConfig(const EncoderOptions& options);

// folder, one separator, the row's text made safe as a file name, extension (".wav", ".mp3").
QString TrackFilePath(const QString& folder, const QString& rowText, const QString& extension);

// Start Convert's output folder: created (its last level only) when no file or folder has its name.
void CreateOutputFolder(const QString& folder);

struct CdRunSummary {
    int complete = 0;
    int failed = 0;
    bool stopped = false;   // a Cancel ended the run
};

// Clears flgStop and flgDeleteFile, creates the output folder (last level only) when nothing has its
// name, and extracts every checked row i (from 1) from entry i to entry i + 1 of modAKRip32::CDToc,
// into MP3 files with the options' configuration or into WAV files, until a Cancel.
CdRunSummary StartCdConvert(const std::vector<TrackRow>& rows, bool mp3, const EncoderOptions& options,
                            const QString& outputFolder, RipObserver& ui);

} // namespace tonvera::cd
