// Reading one track in a read mode, with the drive's read offset, into a sink, with the track's
// checksums computed on the way.
//
// Burst reads every block once (three tries for a block the drive refuses). Secure reads through
// cdparanoia with full checking, and tests and copies: the track is read once for its CRC alone (the
// test), then again into the sink (the copy); when the two CRCs differ it is read again, up to
// ReadSettings::maxPasses reads, until a read agrees with the copy. Frames that differ between the copy and
// the other reads, and frames paranoia gave up on, are the track's unstable frames.
//
// Offset: a drive that reads samples late by N (N > 0) gets its samples taken N later: the track's
// sample k is the disc's sample start * 588 + k + N. Samples before the disc's start or after the end of
// its audio are silence.
#pragma once
#include "cd/Checksums.h"
#include "cd/RipTrack.h"
#include "common/JobObserver.h"
#include "components/cdrom/Drive.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tonvera::cd {

enum class ReadMode { Burst, Secure };

// "Burst" / "Secure", and back (case-insensitive; nullopt-like false for other words).
QString readModeName(ReadMode mode);
bool parseReadMode(const QString& text, ReadMode* mode);

// Offsets drives have are a few thousand samples at most.
constexpr int MaxReadOffset = 5 * 588 * 10;

struct ReadSettings {
    ReadMode mode = ReadMode::Burst;   // the settings start with Secure
    int offsetSamples = 0;       // the drive's read offset, in sample frames
    int maxPasses = 5;           // reads of a track at most in Secure (test, copy, three re-reads)
    int paranoiaRetries = 20;    // cdparanoia's tries of one frame before it gives it up
};

// Where the track lies, for the offset and the checksums.
struct TrackPlace {
    uint32_t first = 0;          // disc frames [first, end)
    uint32_t end = 0;
    uint32_t audioEnd = 0;       // one past the disc's last frame of audio: later samples are silence
    bool isFirstAudio = false;   // AccurateRip skips samples at the disc's ends
    bool isLastAudio = false;
    uint64_t discSample = 0;     // the track's first sample counted from the disc's first audio sample
};

// What the reading of one track found.
struct TrackChecks {
    ReadMode mode = ReadMode::Burst;
    bool complete = false;                 // every frame was read into the sink
    uint32_t copyCrc = 0;
    uint32_t testCrc = 0;                  // Secure: the CRC of the read that agreed with the copy (or the last)
    bool tested = false;                   // Secure: a test read was made
    uint32_t accurateRipV1 = 0, accurateRipV2 = 0;
    uint32_t ctdbCrc = 0;                  // with a disc's CRC: the track's part of it (CTDB's track CRC)
    int peak = 0;                          // 0 .. 32768
    int passes = 0;                        // reads of the whole track
    std::vector<uint32_t> unstableFrames;  // from the track's start, ascending
    std::vector<uint32_t> rereadFrames;    // Secure: frames the test read got wrong that later reads settled
    bool matched() const { return !tested || (copyCrc == testCrc && unstableFrames.empty()); }
    bool damaged() const { return !unstableFrames.empty() || (tested && copyCrc != testCrc); }
};

// "mm:ss.ff" of a position in frames.
QString framePosition(uint32_t frame);

// Reads the track into sink in blocks of FramesPerRead, polling observer.stopRequested() after each
// block; the sink reports the copy's progress, observer.status() names Secure's read in hand. disc (may be
// null) is fed the copy's samples. On ReadFailed, why holds the drive's text.
ReadEnd readTrackChecked(cdrom::Drive& drive, const TrackPlace& place, const ReadSettings& settings,
                         TrackSink& sink, JobObserver& observer, TrackChecks& checks, DiscCrc* disc, QString* why);

} // namespace tonvera::cd
