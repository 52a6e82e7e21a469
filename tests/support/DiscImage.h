// CUE/BIN disc images for the CD tests: raw 2352-byte frames of 16-bit little-endian stereo, made
// recognisable either by a counter (every 16-bit value tells its position on the disc) or by a
// different tone per track.
#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace testtools {

enum class FrameContent {
    Counter,    // value k of the disc (counting 16-bit values from the first frame) is k mod 65536
    Tones,      // track t (from 1) holds a sine of ToneHz(t) at half scale on both channels
};

inline double toneHz(int track) { return 500.0 * track; }

// The bytes of frames [first, first + count) of a disc made with FrameContent::Counter.
QByteArray counterFrames(uint32_t first, uint32_t count);

// The payload of a WAV file's data chunk (other chunks, such as a ripped track's tag, are passed over);
// empty when the bytes are no WAV file.
QByteArray wavData(const QByteArray& wav);

// Writes dir/name.bin and dir/name.cue, one audio track per entry of trackFrames (lengths in frames),
// the first at frame 0. Returns the CUE file's path.
QString writeCueBin(const QString& dir, const QString& name, const std::vector<uint32_t>& trackFrames,
                    FrameContent content);

// Makes paths the drive layer's disc images (and TONVERA_DISC_IMAGES, for the programs the tests start)
// and returns the drive index of the first of them (after the machine's own drives).
int useDiscImages(const QStringList& paths);

} // namespace testtools
