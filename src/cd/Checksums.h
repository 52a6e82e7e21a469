// The checksums of ripped audio, computed block by block as the frames go by (no second pass): the
// CRC32 of a track's bytes, AccurateRip's v1 and v2 track checksums, the track's peak level, and the
// CUETools database's CRC of a whole disc, put together from the tracks' CRCs. Audio is 16-bit
// little-endian stereo, 4 bytes a sample frame.
#pragma once
#include <cstdint>
#include <cstddef>

namespace tonvera::cd {

// The CRC-32 of zlib and of the rip logs (polynomial 0xEDB88320, reflected, initial and final XOR ~0):
// crc32Update(crc32Update(0, a), b) is the CRC of a followed by b. Folds with carry-less multiplies
// where the processor has them.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size);
// The CRC of a followed by b from the CRC of a, the CRC of b and b's length in bytes (zlib's
// crc32_combine).
uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t bytesB);

// The processor's vector instructions the checksums may use: all it has (the default), or fewer, so
// that the narrower paths can be checked on a processor that has the wider ones. Results never depend
// on it. Set it while no checksums are being computed.
enum class ChecksumInstructions { None, UpToAvx2, All };
void limitChecksumInstructions(ChecksumInstructions limit);

// AccurateRip samples left out at a disc's ends: the first track's first 5 frames but one sample, the
// last audio track's last 5 frames.
constexpr uint64_t AccurateRipSkipFirst = 5 * 588 - 1;
constexpr uint64_t AccurateRipSkipLast = 5 * 588;

// One track's checksums over its samples, fed in order.
class TrackChecksums {
public:
    // samples: the track's length in sample frames; isFirst/isLast: the disc's first/last audio track.
    TrackChecksums(uint64_t samples, bool isFirst, bool isLast);
    void add(const uint8_t* data, size_t bytes);   // bytes: a multiple of 4

    // The samples [from, to) of the track (from its start) whose own CRC spanCrc() gives; set before
    // the first add(). The disc's CRC takes the part of the track it counts this way.
    void setSpan(uint64_t from, uint64_t to);
    uint32_t spanCrc() const;

    uint32_t crc() const { return m_crc; }
    uint32_t accurateRipV1() const { return m_v1; }
    uint32_t accurateRipV2() const { return uint32_t(m_v1 + m_v2High); }
    // The largest absolute sample value over both channels, 0 .. 32768.
    int peak() const { return m_peak; }
    uint64_t samplesAdded() const { return m_at; }

private:
    void addCrc(const uint8_t* data, size_t count);

    uint64_t m_from, m_to;     // AccurateRip counts samples [m_from, m_to) of the track, from 0
    uint64_t m_at = 0;         // samples added so far
    uint32_t m_crc = 0;
    uint32_t m_v1 = 0;         // low words of sample * position, summed
    uint32_t m_v2High = 0;     // high words, summed
    int m_peak = 0;
    uint64_t m_spanFrom = 0, m_spanTo = 0;
    uint32_t m_crcAtSpanFrom = 0, m_crcAtSpanTo = 0;   // the CRC of the samples before each end
};

// The CUETools database's CRC (its rip ID) of a disc: the CRC-32 of the audio of all audio tracks,
// without 10 frames' worth of samples at its start and at its end. A sample's place is counted from
// the first audio track's first sample. Made of the tracks' CRCs over the parts it counts, in disc
// order, so that no byte is run through the CRC twice.
class DiscCrc {
public:
    explicit DiscCrc(uint64_t discSamples) : m_samples(discSamples) {}

    struct Span {
        uint64_t from = 0, to = 0;   // from the track's start; from == to when the CRC counts none of it
    };
    // The part of a track of samples samples, from disc sample first, that the CRC counts.
    Span countedPart(uint64_t first, uint64_t samples) const;
    // A whole track, read to its end: the CRC of its countedPart().
    void addTrack(uint64_t first, uint64_t samples, uint32_t countedCrc);

    uint32_t crc() const { return m_crc; }
    // True when every track was added once, in order, and the tracks cover the disc.
    bool complete() const { return !m_broken && m_next == m_samples; }

    static constexpr uint64_t SkippedSamples = 10 * 588;

private:
    uint64_t m_samples;
    uint64_t m_next = 0;       // the next track's first sample expected
    bool m_broken = false;     // a track came out of order: the CRC means nothing
    uint32_t m_crc = 0;
};

} // namespace tonvera::cd
