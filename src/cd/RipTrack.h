// Extraction of one CD track (frames first .. end - 1 of the drive open in modAKRip32) into a WAV or
// an MP3 file. Each reads 26 frames at a time (three tries per block), reports progress and lets
// events run after every block, and hears a Cancel through the observer (flgStop, flgDeleteFile).
#pragma once
#include "cd/RipObserver.h"
#include "components/lame/LameEnc.h"

#include <QString>

#include <cstdint>

namespace tonvera::cd {

constexpr uint32_t FramesPerRead = 26;

// 44-byte header, then the frames. A file that ends early gets a header declaring what it holds.
RipResult RipTrackToWav(const QString& path, uint32_t first, uint32_t end, RipObserver& ui);

// The encoder's bytes alone. first is advanced past every block read. An encoder error or a fault
// inside the extraction ends the track with the "Critical error..." message.
RipResult RipTrackToMp3(const QString& path, uint32_t& first, uint32_t end, const lame_enc::BE_CONFIG& config,
                        RipObserver& ui);

} // namespace tonvera::cd
