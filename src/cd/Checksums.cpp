#include "cd/Checksums.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define TONVERA_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace tonvera::cd {

namespace {

constexpr uint32_t Polynomial = 0xEDB88320u;

// Slicing by eight: table[k][b] is the CRC of byte b followed by k zero bytes.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables()
{
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? Polynomial ^ (c >> 1) : c >> 1;
        t[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; ++b)
        for (size_t k = 1; k < 8; ++k)
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}

constexpr Tables crcTables = makeTables();

// The CRC register c (the CRC inverted) after size more bytes, by table.
uint32_t crcByTable(uint32_t c, const uint8_t* data, size_t size)
{
    const Tables& t = crcTables;
    for (; size >= 8; size -= 8, data += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        lo ^= c;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
          ^ t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    while (size--)
        c = t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return c;
}

// a * b modulo the polynomial, both bit-reflected (x^0 is the top bit).
constexpr uint32_t multiplyModP(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ Polynomial : b >> 1;
    }
    return product;
}

// powers[k] = x^(2^k) modulo the polynomial.
constexpr std::array<uint32_t, 32> makePowers()
{
    std::array<uint32_t, 32> p{};
    p[0] = 1u << 30;   // x^1
    for (size_t k = 1; k < p.size(); ++k)
        p[k] = multiplyModP(p[k - 1], p[k - 1]);
    return p;
}

constexpr std::array<uint32_t, 32> powersOfX = makePowers();

// x^(8 * bytes) modulo the polynomial.
uint32_t shiftOfBytes(uint64_t bytes)
{
    uint32_t p = 1u << 31;   // x^0
    for (unsigned k = 3; bytes != 0; bytes >>= 1, ++k)
        if (bytes & 1)
            p = multiplyModP(powersOfX[k & 31], p);
    return p;
}

void accurateRipSumsPlain(const uint8_t* data, size_t count, uint64_t position, uint32_t& v1, uint32_t& high)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t sample;
        std::memcpy(&sample, data + i * 4, 4);
        const uint64_t product = uint64_t(sample) * (position + i);
        v1 += uint32_t(product);
        high += uint32_t(product >> 32);
    }
}

int peakPlain(const uint8_t* data, size_t values, int peak)
{
    for (size_t i = 0; i < values; ++i) {
        int16_t value;
        std::memcpy(&value, data + i * 2, 2);
        peak = std::max(peak, std::abs(int(value)));
    }
    return peak;
}

#ifdef TONVERA_X86_KERNELS

// CRC folding with carry-less multiplies (Intel, "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ"): a 128-bit lane is carried forward over n bits by multiplying its halves by x^(n+32) and
// x^(n-32) modulo the polynomial, bit-reflected and shifted left by one.
#define TONVERA_CLMUL "pclmul,sse4.1"
#define TONVERA_VCLMUL "avx512f,vpclmulqdq,pclmul,sse4.1"

[[gnu::target(TONVERA_CLMUL)]] inline __m128i fold128(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

[[gnu::target(TONVERA_CLMUL)]] inline __m128i load128(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The register of 128 folded bits and size more bytes (a multiple of 16): 16 bytes at a time, then
// Barrett's reduction to 32 bits.
[[gnu::target(TONVERA_CLMUL)]] uint32_t finishFold(__m128i x, const uint8_t* p, size_t size)
{
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);   // x^96, x^160
    for (; size >= 16; size -= 16, p += 16)
        x = fold128(x, k128, load128(p));
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k128, 0x10));   // to 96 bits
    const __m128i k64 = _mm_set_epi64x(0, 0x163cd6124);                                // x^64
    x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k64, 0x00));
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);   // x^64 / P, P
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// size: a multiple of 16, at least 64.
[[gnu::target(TONVERA_CLMUL)]] uint32_t crcFold128(uint32_t c, const uint8_t* p, size_t size)
{
    __m128i x0 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(int(c)));
    __m128i x1 = load128(p + 16), x2 = load128(p + 32), x3 = load128(p + 48);
    p += 64;
    size -= 64;
    const __m128i k512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);   // x^480, x^544
    for (; size >= 64; size -= 64, p += 64) {
        x0 = fold128(x0, k512, load128(p));
        x1 = fold128(x1, k512, load128(p + 16));
        x2 = fold128(x2, k512, load128(p + 32));
        x3 = fold128(x3, k512, load128(p + 48));
    }
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    x1 = fold128(x0, k128, x1);
    x2 = fold128(x1, k128, x2);
    x3 = fold128(x2, k128, x3);
    return finishFold(x3, p, size);
}

[[gnu::target(TONVERA_VCLMUL)]] inline __m512i fold512(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

[[gnu::target(TONVERA_VCLMUL)]] inline __m512i load512(const uint8_t* p) { return _mm512_loadu_si512(p); }

// The same four 512-bit lanes wide; size: a multiple of 16, at least 256.
[[gnu::target(TONVERA_VCLMUL)]] uint32_t crcFold512(uint32_t c, const uint8_t* p, size_t size)
{
    __m512i x0 = _mm512_xor_si512(load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(c))));
    __m512i x1 = load512(p + 64), x2 = load512(p + 128), x3 = load512(p + 192);
    p += 256;
    size -= 256;
    const __m512i k2048 = _mm512_set_epi64(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a, 0x1322d1430,
                                           0x11542778a, 0x1322d1430, 0x11542778a);   // x^2016, x^2080
    for (; size >= 256; size -= 256, p += 256) {
        x0 = fold512(x0, k2048, load512(p));
        x1 = fold512(x1, k2048, load512(p + 64));
        x2 = fold512(x2, k2048, load512(p + 128));
        x3 = fold512(x3, k2048, load512(p + 192));
    }
    const __m512i k512 = _mm512_set_epi64(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4, 0x1c6e41596,
                                          0x154442bd4, 0x1c6e41596, 0x154442bd4);
    x1 = fold512(x0, k512, x1);
    x2 = fold512(x1, k512, x2);
    x3 = fold512(x2, k512, x3);
    for (; size >= 64; size -= 64, p += 64)
        x3 = fold512(x3, k512, load512(p));
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m128i x = _mm512_maskz_extracti32x4_epi32(0xF, x3, 0);
    x = fold128(x, k128, _mm512_maskz_extracti32x4_epi32(0xF, x3, 1));
    x = fold128(x, k128, _mm512_maskz_extracti32x4_epi32(0xF, x3, 2));
    x = fold128(x, k128, _mm512_maskz_extracti32x4_epi32(0xF, x3, 3));
    return finishFold(x, p, size);
}

// AccurateRip's products eight samples at a time: the even and the odd samples of each 64-bit lane
// multiplied by their positions, the low and the high words summed apart. positions + count < 2^32.
[[gnu::target("avx2")]] void accurateRipSumsAvx2(const uint8_t* data, size_t count, uint64_t position, uint32_t& v1,
                                                 uint32_t& high)
{
    const auto p = int64_t(position);
    __m256i even = _mm256_set_epi64x(p + 6, p + 4, p + 2, p);
    __m256i odd = _mm256_set_epi64x(p + 7, p + 5, p + 3, p + 1);
    const __m256i step = _mm256_set1_epi64x(8);
    __m256i lows = _mm256_setzero_si256(), highs = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i * 4));
        const __m256i pe = _mm256_mul_epu32(s, even);
        const __m256i po = _mm256_mul_epu32(_mm256_srli_epi64(s, 32), odd);
        lows = _mm256_add_epi64(lows, _mm256_add_epi64(pe, po));
        highs = _mm256_add_epi64(highs, _mm256_add_epi64(_mm256_srli_epi64(pe, 32), _mm256_srli_epi64(po, 32)));
        even = _mm256_add_epi64(even, step);
        odd = _mm256_add_epi64(odd, step);
    }
    alignas(32) uint64_t l[4], h[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), lows);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), highs);
    v1 += uint32_t(l[0] + l[1] + l[2] + l[3]);
    high += uint32_t(h[0] + h[1] + h[2] + h[3]);
    accurateRipSumsPlain(data + i * 4, count - i, position + i, v1, high);
}

// The largest |value| of 16-bit values sixteen at a time: |-32768| comes out as 0x8000, which is
// 32768 unsigned.
[[gnu::target("avx2")]] int peakAvx2(const uint8_t* data, size_t values, int peak)
{
    __m256i most = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 16 <= values; i += 16)
        most = _mm256_max_epu16(most, _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i * 2))));
    alignas(32) uint16_t lanes[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), most);
    for (uint16_t lane : lanes)
        peak = std::max(peak, int(lane));
    return peakPlain(data + i * 2, values - i, peak);
}

// GCC 12's AVX-512 headers pass undefined vectors to masked builtins and warn about their own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The sum of the eight 64-bit lanes, wrapping (GCC's _mm512_reduce_add_epi64 adds them as signed
// numbers, whose overflow is undefined).
[[gnu::target("avx512f")]] uint64_t laneSum512(__m512i v)
{
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, v);
    uint64_t sum = 0;
    for (uint64_t lane : lanes)
        sum += lane;
    return sum;
}

// AccurateRip's sums and the peak in one pass, sixteen samples (thirty-two values) at a time.
[[gnu::target("avx512f,avx512bw")]] int accurateRipSumsAndPeak512(const uint8_t* data, size_t count, uint64_t position,
                                                                  uint32_t& v1, uint32_t& high, int peak)
{
    const auto p = int64_t(position);
    __m512i even = _mm512_set_epi64(p + 14, p + 12, p + 10, p + 8, p + 6, p + 4, p + 2, p);
    __m512i odd = _mm512_add_epi64(even, _mm512_set1_epi64(1));
    const __m512i step = _mm512_set1_epi64(16);
    __m512i lows = _mm512_setzero_si512(), highs = _mm512_setzero_si512(), most = _mm512_setzero_si512();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = _mm512_loadu_si512(data + i * 4);
        most = _mm512_max_epu16(most, _mm512_abs_epi16(s));
        const __m512i pe = _mm512_mul_epu32(s, even);
        const __m512i po = _mm512_mul_epu32(_mm512_srli_epi64(s, 32), odd);
        lows = _mm512_add_epi64(lows, _mm512_add_epi64(pe, po));
        highs = _mm512_add_epi64(highs, _mm512_add_epi64(_mm512_srli_epi64(pe, 32), _mm512_srli_epi64(po, 32)));
        even = _mm512_add_epi64(even, step);
        odd = _mm512_add_epi64(odd, step);
    }
    v1 += uint32_t(laneSum512(lows));
    high += uint32_t(laneSum512(highs));
    alignas(64) uint16_t lanes[32];
    _mm512_store_si512(lanes, most);
    for (uint16_t lane : lanes)
        peak = std::max(peak, int(lane));
    accurateRipSumsPlain(data + i * 4, count - i, position + i, v1, high);
    return peakPlain(data + i * 4, (count - i) * 2, peak);
}

#pragma GCC diagnostic pop

struct Cpu {
    bool clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    bool vclmul = clmul && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    bool avx2 = __builtin_cpu_supports("avx2");
    bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
};

// What the processor has, less what limitChecksumInstructions took away.
Cpu& cpu()
{
    static Cpu c;
    return c;
}

#endif

int peakOf(const uint8_t* data, size_t values, int peak)
{
#ifdef TONVERA_X86_KERNELS
    if (cpu().avx2)
        return peakAvx2(data, values, peak);
#endif
    return peakPlain(data, values, peak);
}

// AccurateRip's sums over count samples, the first one's factor position, and the peak so far with
// theirs; the returned peak.
int accurateRipSumsAndPeak(const uint8_t* data, size_t count, uint64_t position, uint32_t& v1, uint32_t& high, int peak)
{
#ifdef TONVERA_X86_KERNELS
    if (position + count < (uint64_t(1) << 32)) {   // the factors fit the multiplies' 32 bits
        if (cpu().avx512)
            return accurateRipSumsAndPeak512(data, count, position, v1, high, peak);
        if (cpu().avx2) {
            accurateRipSumsAvx2(data, count, position, v1, high);
            return peakAvx2(data, count * 2, peak);
        }
    }
#endif
    accurateRipSumsPlain(data, count, position, v1, high);
    return peakOf(data, count * 2, peak);
}

} // namespace

void limitChecksumInstructions(ChecksumInstructions limit)
{
#ifdef TONVERA_X86_KERNELS
    Cpu has;
    has.vclmul = has.vclmul && limit == ChecksumInstructions::All;
    has.avx512 = has.avx512 && limit == ChecksumInstructions::All;
    has.clmul = has.clmul && limit != ChecksumInstructions::None;
    has.avx2 = has.avx2 && limit != ChecksumInstructions::None;
    cpu() = has;
#else
    (void)limit;
#endif
}

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size)
{
    uint32_t c = ~crc;
#ifdef TONVERA_X86_KERNELS
    const size_t folded = size & ~size_t(15);
    if (folded >= 256 && cpu().vclmul)
        c = crcFold512(c, data, folded);
    else if (folded >= 64 && cpu().clmul)
        c = crcFold128(c, data, folded);
    else
        return ~crcByTable(c, data, size);
    data += folded;
    size -= folded;
#endif
    return ~crcByTable(c, data, size);
}

uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t bytesB)
{
    return multiplyModP(shiftOfBytes(bytesB), crcA) ^ crcB;
}

TrackChecksums::TrackChecksums(uint64_t samples, bool isFirst, bool isLast)
    : m_from(isFirst ? AccurateRipSkipFirst : 0),
      m_to(isLast ? (samples > AccurateRipSkipLast ? samples - AccurateRipSkipLast : 0) : samples)
{
}

void TrackChecksums::setSpan(uint64_t from, uint64_t to)
{
    m_spanFrom = from;
    m_spanTo = std::max(from, to);
}

uint32_t TrackChecksums::spanCrc() const
{
    // crc(a b) = shift(crc(a), |b|) ^ crc(b)
    return m_crcAtSpanTo ^ crc32Combine(m_crcAtSpanFrom, 0, (m_spanTo - m_spanFrom) * 4);
}

void TrackChecksums::addCrc(const uint8_t* data, size_t count)
{
    uint64_t at = m_at;
    const uint64_t end = m_at + count;
    for (const auto& [cut, crcAt] : {std::pair{m_spanFrom, &m_crcAtSpanFrom}, std::pair{m_spanTo, &m_crcAtSpanTo}}) {
        if (cut < at || cut > end)
            continue;
        m_crc = crc32Update(m_crc, data + (at - m_at) * 4, size_t(cut - at) * 4);
        at = cut;
        *crcAt = m_crc;
    }
    m_crc = crc32Update(m_crc, data + (at - m_at) * 4, size_t(end - at) * 4);
}

void TrackChecksums::add(const uint8_t* data, size_t bytes)
{
    const size_t count = bytes / 4;
    addCrc(data, count);
    // AccurateRip over the samples of this block inside [m_from, m_to), a sample's factor its position
    // from 1; the peak over all of them.
    const uint64_t end = m_at + count;
    const uint64_t from = std::clamp(m_from, m_at, end), to = std::clamp(m_to, from, end);
    const size_t head = size_t(from - m_at), body = size_t(to - from);
    m_peak = peakOf(data, head * 2, m_peak);
    m_peak = accurateRipSumsAndPeak(data + head * 4, body, from + 1, m_v1, m_v2High, m_peak);
    m_peak = peakOf(data + (head + body) * 4, (count - head - body) * 2, m_peak);
    m_at = end;
}

DiscCrc::Span DiscCrc::countedPart(uint64_t first, uint64_t samples) const
{
    // CTDB leaves out ten frames at the start and, at the end, ten frames and whatever the disc has over a
    // whole number of ten-frame strides.
    const uint64_t leftAtEnd = SkippedSamples + m_samples % SkippedSamples;
    const uint64_t start = SkippedSamples, end = m_samples > leftAtEnd ? m_samples - leftAtEnd : 0;
    const uint64_t from = std::min(start > first ? start - first : 0, samples);
    const uint64_t to = std::clamp<uint64_t>(end > first ? end - first : 0, from, samples);
    return {from, to};
}

void DiscCrc::addTrack(uint64_t first, uint64_t samples, uint32_t countedCrc)
{
    if (first != m_next)
        m_broken = true;
    if (m_broken)
        return;
    m_next += samples;
    const Span part = countedPart(first, samples);
    m_crc = crc32Combine(m_crc, countedCrc, (part.to - part.from) * 4);
}

} // namespace tonvera::cd
