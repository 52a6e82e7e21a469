/*
 * Computes the CUETools database's CRCs and Reed-Solomon parity over GF(2^16) as the audio streams
 * in, and turns differences in parity into a repair plan. CtdbChecksums::add clips each block to
 * the disc, folds its frames into the tracks' CRC ranges and hands the words inside the message
 * window to addParity, which keeps one remainder register per column using encodeTable. Once
 * complete, syndromes() turns each column's parity into syndromes; planCtdbRepair XORs them with
 * an entry's, decodes each differing column with decodeColumn and accepts the corrections only if
 * they yield the entry's CRC. applyCtdbRepair then flips those bits block by block. Gf16's log and
 * exp tables are built once and shared by all of these.
 */
#include "cd/CtdbParity.h"

#include "cd/Checksums.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tonvera::cd {

namespace {

// A column's register: its CtdbMaxNpar parity words and a word that stays 0, so that the register
// shifted by one word is read in one piece.
constexpr size_t RegisterWords = CtdbMaxNpar + 1;

uint16_t le16(const uint8_t* p)
{
    // Reads two bytes as a little-endian word; p must have both bytes readable.
    return uint16_t(p[0] | p[1] << 8);
}

// The encoder's feedback products: row b (0..255) holds b * g_(15-j), row 256 + b holds (b << 8) *
// g_(15-j), g the generator of the code of CtdbMaxNpar symbols with the roots α^0 .. α^15.
const std::vector<uint16_t>& encodeTable()
{
    // Built on first use only; a function-local static is initialised once, even across threads.
    static const std::vector<uint16_t> table = [] {
        const Gf16& gf = Gf16::instance();
        std::array<uint16_t, CtdbMaxNpar + 1> g{};   // g[m]: the coefficient of x^m
        g[0] = 1;
        // Multiplying by (x + α^i) shifts each coefficient up one place and adds α^i times it, so
        // the loop runs from the top down. For i = 0 this turns g = 1 into x + 1.
        for (int i = 0; i < CtdbMaxNpar; ++i) {   // g *= x + α^i
            for (int m = i + 1; m > 0; --m)
                g[m] = g[m - 1] ^ gf.mul(g[m], gf.alphaPow(i));
            g[0] = gf.mul(g[0], gf.alphaPow(i));
        }
        // Because multiplication distributes over XOR, b * g = low * g ^ (high << 8) * g. Two
        // 256-row halves therefore replace sixteen multiplications per word with two lookups.
        // Entry j holds g_(15-j), matching the register's highest-power-first order.
        std::vector<uint16_t> t(512 * CtdbMaxNpar);
        for (int b = 0; b < 256; ++b)
            for (int j = 0; j < CtdbMaxNpar; ++j) {
                t[b * CtdbMaxNpar + j] = gf.mul(uint16_t(b), g[CtdbMaxNpar - 1 - j]);
                t[(256 + b) * CtdbMaxNpar + j] = gf.mul(uint16_t(b << 8), g[CtdbMaxNpar - 1 - j]);
            }
        return t;
    }();
    return table;
}

// S_i = sum over j of parity[j] * α^(-i (j + 1)), i < npar: the syndromes of the message whose code word
// ends in these parity words (the highest power first).
void syndromesOfParity(const uint16_t* parity, int parityCount, int npar, uint16_t* out)
{
    const Gf16& gf = Gf16::instance();
    std::fill(out, out + npar, uint16_t(0));
    for (int j = 0; j < parityCount; ++j) {
        // A zero word adds nothing and has no logarithm.
        if (!parity[j])
            continue;
        // parity[j] * α^(-i (j + 1)) is taken as one power of α; alphaPow folds the negative
        // exponent.
        const int64_t l = gf.log(parity[j]);
        for (int i = 0; i < npar; ++i)
            out[i] ^= gf.alphaPow(l - int64_t(i) * (j + 1));
    }
}

// The raw CRC (no initial or final inversion) of a word: what flipping its bits does to a CRC.
uint32_t crcOfFlip(uint16_t mask)
{
    // The CRC is affine in its input, so XORing with the CRC of two zero bytes cancels whatever
    // does not depend on the mask.
    const uint8_t bytes[2] = {uint8_t(mask & 0xFF), uint8_t(mask >> 8)}, zeros[2] = {0, 0};
    return crc32Update(0, bytes, 2) ^ crc32Update(0, zeros, 2);
}

struct ColumnError {
    int64_t exponent;   // the word's power in the column's code word
    uint16_t mask;
};

// Locates and sizes the errors of one column from its syndromes (Berlekamp-Massey, a root search, Forney).
// Powers seen in earlier columns are tried first: damage often spans the same strides of many columns.
bool decodeColumn(const std::vector<uint16_t>& s, int64_t strideCount, std::vector<int64_t>& seen,
                  std::vector<ColumnError>* errors)
{
    const Gf16& gf = Gf16::instance();
    const int npar = int(s.size());
    // Berlekamp-Massey: c is the error locator, b its copy from the last length change, length its
    // degree, and shift the steps since that change.
    std::vector<uint16_t> c(size_t(npar) + 1, 0), b(size_t(npar) + 1, 0);
    c[0] = b[0] = 1;
    int length = 0, shift = 1;
    uint16_t lastDiscrepancy = 1;
    for (int k = 0; k < npar; ++k) {
        uint16_t d = s[size_t(k)];
        for (int i = 1; i <= length; ++i)
            d ^= gf.mul(c[size_t(i)], s[size_t(k - i)]);
        // A zero discrepancy leaves the locator as it is; only the distance to b grows.
        if (d == 0) {
            ++shift;
            continue;
        }
        const std::vector<uint16_t> before = c;
        const uint16_t factor = gf.div(d, lastDiscrepancy);
        for (int i = 0; i + shift <= npar; ++i)
            c[size_t(i + shift)] ^= gf.mul(factor, b[size_t(i)]);
        // The locator's degree must grow, so the locator as it was becomes the new b.
        if (2 * length <= k) {
            length = k + 1 - length;
            b = before;
            lastDiscrepancy = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    // Reject when there is no error, when there are more errors than npar / 2 can mend (npar = 4
    // allows 2), or when the top coefficient is zero, which means the locator's degree falls short
    // of its length.
    if (length == 0 || 2 * length > npar || c[size_t(length)] == 0)
        return false;

    // The locator's roots are α^-e for the errors' powers e, which lie in [0, strideCount).
    const auto isRoot = [&](int64_t e) {
        uint16_t v = 0;
        for (int i = 0; i <= length; ++i)
            v ^= gf.mulAlphaPow(c[size_t(i)], -int64_t(i) * e);
        return v == 0;
    };
    std::vector<int64_t> roots;
    // Roots found in earlier columns are tested first; only if they explain every error is the
    // full scan skipped.
    for (int64_t e : seen)
        if (isRoot(e))
            roots.push_back(e);
    if (int(roots.size()) != length) {
        roots.clear();
        // α^(log c_i - i e) for each term, stepped along e.
        std::vector<int64_t> term(size_t(length) + 1, -1);
        for (int i = 0; i <= length; ++i)
            if (c[size_t(i)])
                term[size_t(i)] = gf.log(c[size_t(i)]);
        // Stops as soon as length roots are found; powers at strideCount or above lie outside the
        // message.
        for (int64_t e = 0; e < strideCount && int(roots.size()) < length; ++e) {
            uint16_t v = 0;
            for (int i = 0; i <= length; ++i) {
                if (term[size_t(i)] < 0)
                    continue;
                v ^= gf.alphaPow(term[size_t(i)]);
                term[size_t(i)] -= i;
                if (term[size_t(i)] < 0)
                    term[size_t(i)] += Gf16::Order;
            }
            if (v == 0)
                roots.push_back(e);
        }
        // Too few roots in the message's range means the errors cannot be placed.
        if (int(roots.size()) != length)
            return false;
    }

    // Forney, for syndromes from α^0: Y = X Ω(1/X) / Λ'(1/X), Ω = S Λ mod x^npar.
    std::vector<uint16_t> omega(size_t(npar), 0);
    // Ω = S Λ truncated to x^npar: only the terms with i <= k count.
    for (int k = 0; k < npar; ++k)
        for (int i = 0; i <= std::min(k, length); ++i)
            omega[size_t(k)] ^= gf.mul(c[size_t(i)], s[size_t(k - i)]);
    errors->clear();
    for (int64_t e : roots) {
        uint16_t numerator = 0, derivative = 0;
        for (int k = 0; k < npar; ++k)
            numerator ^= gf.mulAlphaPow(omega[size_t(k)], -int64_t(k) * e);
        // In characteristic 2, the formal derivative keeps only the odd terms: Λ'(x) = sum over
        // odd i of c_i x^(i-1).
        for (int i = 1; i <= length; i += 2)
            derivative ^= gf.mulAlphaPow(c[size_t(i)], -int64_t(i - 1) * e);
        // A zero derivative means a repeated root; a zero numerator means an error of size 0. Both
        // reject the column.
        if (derivative == 0 || numerator == 0)
            return false;
        // Y = X Ω(1/X) / Λ'(1/X) with X = α^e.
        errors->push_back({e, gf.mulAlphaPow(gf.div(numerator, derivative), e)});
        if (std::find(seen.begin(), seen.end(), e) == seen.end()) {
            // The memory of seen powers is capped at 64; the oldest is dropped first.
            if (seen.size() >= 64)
                seen.erase(seen.begin());
            seen.push_back(e);
        }
    }
    return true;
}

} // namespace

const Gf16& Gf16::instance()
{
    static const Gf16 field;
    return field;
}

// m_exp is doubled so that mul can index log a + log b, up to 2 * Order - 2, without a modulo.
Gf16::Gf16() : m_exp(2 * size_t(Order)), m_log(size_t(Order) + 1)
{
    uint32_t x = 1;
    for (int e = 0; e < Order; ++e) {
        // Multiplying by α is a shift; when bit 16 is set, it is reduced by the field polynomial.
        m_exp[size_t(e)] = m_exp[size_t(e) + Order] = uint16_t(x);
        m_log[x] = uint16_t(e);
        x <<= 1;
        if (x & 0x10000)
            x ^= 0x1100B;
    }
}

uint16_t Gf16::mul(uint16_t a, uint16_t b) const
{
    return a && b ? m_exp[size_t(m_log[a]) + m_log[b]] : 0;
}

uint16_t Gf16::div(uint16_t a, uint16_t b) const
{
    // Adding Order keeps the index non-negative: log a + Order - log b stays below 2 * Order.
    return a ? m_exp[size_t(m_log[a]) + Order - m_log[b]] : 0;
}

uint16_t Gf16::alphaPow(int64_t e) const
{
    // % in C++ keeps the sign, so negative exponents are folded up: e = -1 gives α^65534.
    e %= Order;
    return m_exp[size_t(e < 0 ? e + Order : e)];
}

int Gf16::log(uint16_t a) const
{
    return m_log[a];
}

// In words, the first stride, strideCount strides of message and lastStride add up to 2 * frames.
// Example: 30000 frames are 60000 words, which give 5 whole strides and 1200 words over. That
// makes lastStride 12960 and strideCount 3 (11760 + 3 * 11760 + 12960). Short discs get a negative
// count, which valid() rejects.
CtdbLayout::CtdbLayout(uint64_t frames)
    : samples(frames),
      lastStride(CtdbStride + (2 * frames) % CtdbStride),
      strideCount(int64_t(2 * frames / CtdbStride) - 2)
{
}

bool ctdbSyndromesFromBytes(const QByteArray& bytes, int npar, int columns, CtdbSyndromes* out, QString* why)
{
    // Checked before anything is written to out.
    if (npar < 1 || columns < 1 || bytes.size() < qsizetype(npar) * columns * 2) {
        *why = QStringLiteral("The parity holds %1 bytes where %2 rows of %3 syndromes need %4.")
                   .arg(bytes.size()).arg(npar).arg(columns).arg(qint64(npar) * columns * 2);
        return false;
    }
    out->npar = npar;
    out->columns = columns;
    out->values.assign(size_t(npar) * size_t(columns), 0);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (int i = 0; i < npar; ++i)
        for (int c = 0; c < columns; ++c)
            out->values[size_t(c) * npar + i] = le16(p + (size_t(i) * columns + c) * 2);
    return true;
}

QByteArray ctdbSyndromeBytes(const CtdbSyndromes& syndromes)
{
    QByteArray bytes(qsizetype(syndromes.npar) * syndromes.columns * 2, '\0');
    for (int i = 0; i < syndromes.npar; ++i)
        for (int c = 0; c < syndromes.columns; ++c) {
            const uint16_t v = syndromes.at(c, i);
            // The inverse layout of ctdbSyndromesFromBytes: row i, then column c.
            const qsizetype at = (qsizetype(i) * syndromes.columns + c) * 2;
            bytes[at] = char(v & 0xFF);
            bytes[at + 1] = char(v >> 8);
        }
    return bytes;
}

CtdbSyndromes ctdbSyndromesFromParity(const std::vector<uint16_t>& parity, int npar)
{
    CtdbSyndromes s;
    s.npar = npar;
    // Words past the last whole column are dropped; npar of 0 gives no columns.
    s.columns = npar > 0 ? int(parity.size() / size_t(npar)) : 0;
    s.values.resize(size_t(s.columns) * size_t(npar));
    for (int c = 0; c < s.columns; ++c)
        syndromesOfParity(parity.data() + size_t(c) * npar, npar, npar, s.values.data() + size_t(c) * npar);
    return s;
}

std::vector<uint16_t> ctdbParityFromSyndromes(const CtdbSyndromes& syndromes)
{
    // The parity p of a column solves V p = S with V[i][x] = α^(-i (x + 1)): V inverted once.
    const Gf16& gf = Gf16::instance();
    const int n = syndromes.npar;
    std::vector<uint16_t> m(size_t(n) * 2 * n, 0);   // [V | I], rows of 2n
    const auto at = [&](int row, int col) -> uint16_t& { return m[size_t(row) * 2 * n + col]; };
    for (int i = 0; i < n; ++i) {
        for (int x = 0; x < n; ++x)
            at(i, x) = gf.alphaPow(-int64_t(i) * (x + 1));
        at(i, n + i) = 1;
    }
    // Gauss-Jordan elimination over GF(2^16): once it finishes, the right half of m holds V^-1.
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        while (at(pivot, col) == 0)
            ++pivot;   // V is a Vandermonde matrix of distinct points: a pivot exists
        for (int k = 0; k < 2 * n; ++k)
            std::swap(at(pivot, k), at(col, k));
        const uint16_t scale = at(col, col);
        for (int k = 0; k < 2 * n; ++k)
            at(col, k) = gf.div(at(col, k), scale);
        for (int row = 0; row < n; ++row) {
            const uint16_t f = at(row, col);
            if (row == col || f == 0)
                continue;
            for (int k = 0; k < 2 * n; ++k)
                at(row, k) ^= gf.mul(f, at(col, k));
        }
    }
    std::vector<uint16_t> parity(size_t(syndromes.columns) * n, 0);
    // Each column's parity is V^-1 times its syndromes.
    for (int c = 0; c < syndromes.columns; ++c)
        for (int x = 0; x < n; ++x) {
            uint16_t v = 0;
            for (int i = 0; i < n; ++i)
                v ^= gf.mul(at(x, n + i), syndromes.at(c, i));
            parity[size_t(c) * n + x] = v;
        }
    return parity;
}

CtdbChecksums::CtdbChecksums(uint64_t samples, std::vector<uint64_t> trackStarts, bool withParity, int offset)
    : m_layout(samples), m_offset(std::clamp(offset, -MaxOffset, MaxOffset))
{
    // There is always at least one track, so m_bounds always has two entries or more.
    const size_t tracks = std::max<size_t>(trackStarts.size(), 1);
    m_trackCrcs.assign(tracks, 0);
    // Track i counts [start_i, start_(i+1)) shifted by the offset, inside what the disc's CRC counts.
    const int64_t from = m_layout.valid() ? int64_t(m_layout.crcFrom()) + m_offset : 0;
    const int64_t to = m_layout.valid() ? int64_t(m_layout.crcTo()) + m_offset : 0;
    m_bounds.push_back(uint64_t(from));
    for (size_t t = 1; t < tracks; ++t)
        m_bounds.push_back(uint64_t(std::clamp(int64_t(trackStarts[t]) + m_offset, int64_t(m_bounds.back()), to)));
    m_bounds.push_back(uint64_t(to));
    // The register is allocated only when the layout has powers for a code word; add() tests for
    // it.
    if (withParity && m_layout.valid())
        m_parity.assign(size_t(CtdbStride) * RegisterWords, 0);
}

uint64_t CtdbChecksums::messageBegin() const
{
    // The first stride in words, moved by 2 words per frame of offset: an offset of -3 gives
    // 11754.
    return uint64_t(int64_t(CtdbStride) + 2 * int64_t(m_offset));
}

uint64_t CtdbChecksums::messageEnd() const
{
    // The message ends exactly where the CRC's part ends, 2 * crcTo + 2 * offset words in.
    return messageBegin() + uint64_t(std::max<int64_t>(m_layout.strideCount, 0)) * CtdbStride;
}

void CtdbChecksums::add(const uint8_t* data, size_t bytes)
{
    // Whole frames only, capped at the disc's end, so excess bytes and a trailing partial frame
    // are ignored.
    const uint64_t from = m_at, to = m_at + std::min<uint64_t>(bytes / 4, m_layout.samples - m_at);
    for (size_t t = 0; t < m_trackCrcs.size(); ++t) {
        // Each track takes the part of this block that lies inside its bounds.
        const uint64_t a = std::max(from, m_bounds[t]), b = std::min(to, m_bounds[t + 1]);
        if (a < b)
            m_trackCrcs[t] = crc32Update(m_trackCrcs[t], data + (a - from) * 4, size_t(b - a) * 4);
    }
    if (!m_parity.empty())
        addParity(data, 2 * from, 2 * (to - from));
    m_at = to;
}

void CtdbChecksums::addParity(const uint8_t* data, uint64_t firstWord, uint64_t words)
{
    // Only words inside the message window feed the parity.
    const uint64_t begin = std::max(firstWord, messageBegin()), end = std::min(firstWord + words, messageEnd());
    if (begin >= end)
        return;
    const uint16_t* table = encodeTable().data();
    const uint8_t* p = data + (begin - firstWord) * 2;
    // A column's position continues across blocks because it derives from the absolute word index.
    size_t column = size_t((begin - messageBegin()) % CtdbStride);
    uint16_t* parity = m_parity.data();
    for (uint64_t w = begin; w < end; ++w, p += 2) {
        // The column's remainder register, the highest power first: shifted one word, the feedback's
        // multiple of the generator added.
        uint16_t* r = parity + column * RegisterWords;
        // The first message word is the highest power, so each input is divided in as in a
        // shift-register encoder: the top register word XOR the input forms the feedback.
        const uint16_t feedback = uint16_t(r[0] ^ le16(p));
        const uint16_t* low = table + (feedback & 0xFF) * CtdbMaxNpar;
        const uint16_t* high = table + (256 + (feedback >> 8)) * CtdbMaxNpar;
        // Four 64-bit lanes: r[1 .. 16] (r[16] stays 0) plus the two table rows, written back to r[0 .. 15].
        uint64_t shifted[4], l[4], h[4];
        // memcpy moves the sixteen words r[1..16] as four 64-bit lanes without alignment or
        // aliasing trouble. r[16] is never written, so the last word shifts in as 0.
        std::memcpy(shifted, r + 1, sizeof shifted);
        std::memcpy(l, low, sizeof l);
        std::memcpy(h, high, sizeof h);
        for (int k = 0; k < 4; ++k)
            shifted[k] ^= l[k] ^ h[k];
        std::memcpy(r, shifted, sizeof shifted);
        if (++column == CtdbStride)
            column = 0;
    }
}

uint32_t CtdbChecksums::crc() const
{
    uint32_t whole = 0;
    // The bounds are contiguous, so chaining the tracks' CRCs by their byte lengths gives the CRC
    // of all of [from, to).
    for (size_t t = 0; t < m_trackCrcs.size(); ++t)
        whole = crc32Combine(whole, m_trackCrcs[t], (m_bounds[t + 1] - m_bounds[t]) * 4);
    return whole;
}

CtdbSyndromes CtdbChecksums::syndromes(int npar) const
{
    CtdbSyndromes s;
    // Returns empty syndromes (npar 0) when there is no parity or npar is out of range.
    if (m_parity.empty() || npar < 1 || npar > CtdbMaxNpar)
        return s;
    s.npar = npar;
    s.columns = CtdbStride;
    s.values.resize(size_t(CtdbStride) * npar);
    for (int c = 0; c < CtdbStride; ++c)
        syndromesOfParity(parity(c), CtdbMaxNpar, npar, s.values.data() + size_t(c) * npar);
    return s;
}

size_t CtdbRepairPlan::samplesChanged() const
{
    size_t count = 0;
    // Relies on the corrections being sorted. word / 2 is the frame, so fixing both channels of
    // one frame counts once.
    for (size_t i = 0; i < corrections.size(); ++i)
        if (i == 0 || corrections[i].word / 2 != corrections[i - 1].word / 2)
            ++count;
    return count;
}

CtdbRepairPlan planCtdbRepair(const CtdbChecksums& audio, const CtdbSyndromes& entry, uint32_t entryCrc)
{
    CtdbRepairPlan plan;
    const int npar = entry.npar;
    if (!audio.hasParity() || !audio.complete()) {
        plan.why = QStringLiteral("The audio's parity was not computed over the whole disc.");
        return plan;
    }
    // Fewer than two symbols cannot locate even one error.
    if (npar < 2 || npar > CtdbMaxNpar || entry.columns != CtdbStride
        || entry.values.size() != size_t(npar) * CtdbStride) {
        plan.why = QStringLiteral("The entry's parity has an unknown form (%1 symbols in %2 columns).")
                       .arg(npar).arg(entry.columns);
        return plan;
    }
    const CtdbSyndromes ours = audio.syndromes(npar);
    const int64_t strideCount = audio.layout().strideCount;
    const uint64_t end = audio.messageEnd();
    uint32_t crc = audio.crc();
    std::vector<int64_t> seen;
    std::vector<uint16_t> s(static_cast<size_t>(npar));
    std::vector<ColumnError> errors;
    for (int column = 0; column < CtdbStride; ++column) {
        bool differs = false;
        for (int i = 0; i < npar; ++i) {
            // Syndromes are linear, so ours XOR the entry's are the syndromes of the difference
            // alone.
            s[size_t(i)] = ours.at(column, i) ^ entry.at(column, i);
            differs = differs || s[size_t(i)];
        }
        if (!differs)
            continue;
        // A single undecodable column fails the whole plan.
        if (!decodeColumn(s, strideCount, seen, &errors)) {
            plan.corrections.clear();
            plan.why = QStringLiteral("The damage is beyond what the parity mends (%1 symbols mend %2 words in "
                                      "each of the %3 columns; column %4 has more).")
                           .arg(npar).arg(npar / 2).arg(CtdbStride).arg(column);
            return plan;
        }
        for (const ColumnError& e : errors) {
            // The first stride holds the highest power, strideCount - 1. With strideCount = 3, e =
            // 2 is stride 0, the word messageBegin + column.
            const uint64_t word = audio.messageBegin() + uint64_t(strideCount - 1 - e.exponent) * CtdbStride + uint64_t(column);
            plan.corrections.push_back({word, e.mask});
            // A flip's effect on the CRC is its raw CRC carried through the bytes after the word
            // up to the message's end, which is also the CRC's end.
            crc ^= crc32Combine(crcOfFlip(e.mask), 0, (end - word - 1) * 2);
        }
    }
    // applyCtdbRepair's binary search and samplesChanged both need this order.
    std::sort(plan.corrections.begin(), plan.corrections.end(),
              [](const CtdbCorrection& a, const CtdbCorrection& b) { return a.word < b.word; });
    plan.repairedCrc = crc;
    // The CRC check rejects corrections the decoder made wrongly, as well as audio of another
    // pressing whose parity happens to agree.
    if (crc != entryCrc) {
        plan.why = plan.corrections.empty()
                       ? QStringLiteral("The audio agrees with the entry's parity but not with its CRC.")
                       : QStringLiteral("Mending what the parity shows does not give the entry's CRC: the damage is "
                                        "beyond the parity.");
        plan.corrections.clear();
        return plan;
    }
    plan.outcome = plan.corrections.empty() ? CtdbRepairPlan::Matches : CtdbRepairPlan::Repairable;
    return plan;
}

void applyCtdbRepair(const CtdbRepairPlan& plan, uint64_t first, uint8_t* data, size_t bytes)
{
    // The block covers the words [2 * first, end), with whole frames only: first = 100 with 16
    // bytes covers words 200 to 207.
    const uint64_t begin = 2 * first, end = begin + bytes / 4 * 2;
    auto c = std::lower_bound(plan.corrections.begin(), plan.corrections.end(), begin,
                              [](const CtdbCorrection& a, uint64_t w) { return a.word < w; });
    for (; c != plan.corrections.end() && c->word < end; ++c) {
        uint8_t* p = data + (c->word - begin) * 2;
        p[0] ^= uint8_t(c->mask & 0xFF);
        p[1] ^= uint8_t(c->mask >> 8);
    }
}

} // namespace tonvera::cd
