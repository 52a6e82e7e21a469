// The CUETools database's checks of a disc's audio: the disc's CRC and its tracks' CRCs, and the
// Reed-Solomon parity over GF(2^16) by which a rip that differs from an entry in a few places is found
// and mended, all computed block by block as the audio goes by.
//
// The audio is that of the disc's audio tracks, from the first audio track's start (hidden track one
// audio is not part of it) to the end of the last, 16-bit little-endian stereo. It is read as a stream
// of 16-bit words dealt into CtdbStride columns, 10 sectors (a stride) at a time: word w of the stream
// belongs to column w mod CtdbStride. The first stride and the last 10 to 19 sectors (a stride and what
// the disc's length leaves over) count in no sum. The strides between are, per column, the message of
// one Reed-Solomon code word whose first stride's word is the highest power; the code's generator has
// the roots α^0 .. α^(npar-1), so a code of fewer symbols is a prefix of the syndromes of one of more.
#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonvera::cd {

constexpr int CtdbStride = 10 * 588 * 2;   // words in a stride, and the number of columns
constexpr int CtdbMaxNpar = 16;            // parity symbols per column computed here

// GF(2^16) with the polynomial x^16 + x^12 + x^3 + x + 1 (0x1100B) and α = x.
class Gf16 {
public:
    static const Gf16& instance();
    static constexpr int Order = 65535;   // of the multiplicative group

    uint16_t mul(uint16_t a, uint16_t b) const;
    uint16_t div(uint16_t a, uint16_t b) const;   // b != 0
    uint16_t alphaPow(int64_t e) const;           // α^e, any e
    int log(uint16_t a) const;                    // a != 0: the e in [0, Order) with α^e = a
    uint16_t mulAlphaPow(uint16_t a, int64_t e) const { return a ? alphaPow(int64_t(log(a)) + e) : 0; }

private:
    Gf16();
    std::vector<uint16_t> m_exp;   // α^e for e in [0, 2 * Order)
    std::vector<uint16_t> m_log;
};

// Where the sums of a disc of `samples` sample frames lie.
struct CtdbLayout {
    explicit CtdbLayout(uint64_t samples);

    uint64_t samples = 0;
    uint64_t lastStride = 0;   // words at the end no sum counts: CtdbStride + 2 * samples mod CtdbStride
    int64_t strideCount = 0;   // strides of message per column

    // A disc of at least three strides and fewer than GF(2^16) has powers for a code word.
    bool valid() const { return strideCount >= 1 && strideCount + CtdbMaxNpar <= Gf16::Order; }
    // The sample frames [crcFrom, crcTo) the disc's CRC counts (at offset 0).
    uint64_t crcFrom() const { return CtdbStride / 2; }
    uint64_t crcTo() const { return samples - lastStride / 2; }
};

// Syndromes of a disc's parity columns: npar per column.
struct CtdbSyndromes {
    int npar = 0;
    int columns = 0;
    std::vector<uint16_t> values;   // values[column * npar + i]: S_i of the column
    uint16_t at(int column, int i) const { return values[size_t(column) * size_t(npar) + size_t(i)]; }
};

// A parity file's bytes as syndromes: npar rows of `columns` little-endian words, row i holding every
// column's S_i, so that the first rows are the file of a code of fewer symbols. Bytes past those rows are
// ignored; fewer bytes are an error.
bool ctdbSyndromesFromBytes(const QByteArray& bytes, int npar, int columns, CtdbSyndromes* out, QString* why);
QByteArray ctdbSyndromeBytes(const CtdbSyndromes& syndromes);
// The syndromes of code words' parity (npar words per column, the highest power first) and back.
CtdbSyndromes ctdbSyndromesFromParity(const std::vector<uint16_t>& parity, int npar);
std::vector<uint16_t> ctdbParityFromSyndromes(const CtdbSyndromes& syndromes);

// The sums of a disc's audio, fed in order.
class CtdbChecksums {
public:
    // The largest offset the sums take, in sample frames either way.
    static constexpr int MaxOffset = CtdbStride / 2 - 1;

    // trackStarts: each audio track's first sample frame from the audio's start (the first is 0).
    // withParity: also compute the parity columns (CtdbMaxNpar words each, about 400 KiB).
    // offset: the sums of the audio as read `offset` frames later (frame k + offset counts as frame k),
    // |offset| <= MaxOffset: how the audio compares with an entry of a pressing shifted against it.
    CtdbChecksums(uint64_t samples, std::vector<uint64_t> trackStarts, bool withParity, int offset = 0);

    // The next bytes of the audio, a multiple of 4; bytes past the disc's end are ignored.
    void add(const uint8_t* data, size_t bytes);

    const CtdbLayout& layout() const { return m_layout; }
    int offset() const { return m_offset; }
    bool hasParity() const { return !m_parity.empty(); }
    bool complete() const { return m_at == m_layout.samples; }

    // Once complete: the disc's CRC, and each track's CRC over its part of what the disc's CRC counts.
    uint32_t crc() const;
    const std::vector<uint32_t>& trackCrcs() const { return m_trackCrcs; }
    // Once complete, with parity: the syndromes of the columns, npar <= CtdbMaxNpar of them.
    CtdbSyndromes syndromes(int npar) const;
    // The column's parity of the code of CtdbMaxNpar symbols, the highest power first.
    const uint16_t* parity(int column) const { return m_parity.data() + size_t(column) * (CtdbMaxNpar + 1); }

    // In stream words from the audio's start: where the message and the CRC's part begin and end.
    uint64_t messageBegin() const;
    uint64_t messageEnd() const;

private:
    void addParity(const uint8_t* data, uint64_t firstWord, uint64_t words);

    CtdbLayout m_layout;
    int m_offset;
    std::vector<uint64_t> m_bounds;     // the tracks' CRC parts: track i counts frames [i, i + 1)
    std::vector<uint32_t> m_trackCrcs;
    uint64_t m_at = 0;                  // frames added
    std::vector<uint16_t> m_parity;     // per column, CtdbMaxNpar words, the highest power first, and a 0
};

// A word to mend: its place in the stream of 16-bit words from the audio's start (frame * 2 + channel)
// and the bits to flip.
struct CtdbCorrection {
    uint64_t word = 0;
    uint16_t mask = 0;
};

struct CtdbRepairPlan {
    enum Outcome { Matches, Repairable, NotRepairable } outcome = NotRepairable;
    std::vector<CtdbCorrection> corrections;   // Repairable: in the order of the stream
    uint32_t repairedCrc = 0;                  // the CRC of the audio once mended
    QString why;                               // NotRepairable: why, as a sentence
    // The sample frames the corrections change.
    size_t samplesChanged() const;
};

// What an entry's syndromes (at most CtdbMaxNpar per column, from its parity file) and CRC make of
// complete sums with parity: Matches when the audio is the entry's, Repairable when mending at most
// npar / 2 words in each column gives the entry's CRC, NotRepairable otherwise (damage beyond the parity,
// another version of the disc, sums without parity).
CtdbRepairPlan planCtdbRepair(const CtdbChecksums& audio, const CtdbSyndromes& entry, uint32_t entryCrc);

// Mends the part of the audio in a block that starts at sample frame `first` (bytes a multiple of 4).
void applyCtdbRepair(const CtdbRepairPlan& plan, uint64_t first, uint8_t* data, size_t bytes);

} // namespace tonvera::cd
