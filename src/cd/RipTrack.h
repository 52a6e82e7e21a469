// Extraction of one CD track (frames first .. end - 1 of an open drive) into a WAV or an MP3 file. Each
// reads 26 frames at a time (three tries per block), reports progress and lets events run after every
// block, and hears a Cancel through the observer; the run's flags record what the user asked.
#pragma once
#include "cd/RipObserver.h"
#include "components/cdrom/Drive.h"
#include "components/lame/Mp3Encoder.h"

#include <QString>

#include <cstdint>

namespace tonvera::cd {

constexpr uint32_t FramesPerRead = 26;

// The state of one CD run, owned by whoever runs it and handed to each track's extraction.
struct RipRun {
    bool stop = false;              // a Cancel ends the track in hand and the run
    bool deleteUnfinished = false;  // the cancelled track's unfinished file is to be deleted
    QString currentFile;            // the file being extracted, as the user is shown it
    QString shownFile;              // when set, the name shown for the file written (a temporary one)
};

// 44-byte header, then the frames. A file that ends early gets a header declaring what it holds.
RipResult ripTrackToWav(cdrom::Drive& drive, const QString& path, uint32_t first, uint32_t end, RipRun& run,
                        RipObserver& ui);

// The encoder's bytes alone. first is advanced past every block read. An encoder error or a fault
// inside the extraction ends the track with the "Critical error..." message.
RipResult ripTrackToMp3(cdrom::Drive& drive, const QString& path, uint32_t& first, uint32_t end,
                        const lame::Mp3EncoderConfig& config, RipRun& run, RipObserver& ui);

} // namespace tonvera::cd
