/*
 * Implements the shared kernels: biquad designs, a cascade that runs them over interleaved stereo,
 * a power-of-two ring delay line, the feedback delay built on it, and 16-bit/float conversion.
 * Each design turns its frequency into cos and sin of the angle per frame through Angles, which
 * clamps it below Nyquist. It then divides every coefficient by a0 through normalised.
 * BiquadCascade and FeedbackDelay keep state between calls, so blocks must arrive in selection
 * order. filterEntry wraps a design function into a table entry whose factory builds a
 * FilterEffect at the stream's rate.
 */
#include "components/transform/Dsp.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tonvera::transform {

double clampToNyquist(double hz, int rate)
{
    // The upper bound is 0.499 * rate. At 44100 anything above 22005.9 Hz becomes 22005.9, so w0
    // stays below pi and sin(w0) stays positive. Anything below 1 Hz becomes 1.
    return std::clamp(hz, 1.0, 0.499 * rate);
}

namespace {
struct Angles {
    double cosw, sinw;
    Angles(int rate, double hz)
    {
        // Angle per frame in radians: 1000 Hz at 44100 gives 2 * pi * 1000 / 44100 ≈ 0.1425.
        const double w0 = 2 * Pi * clampToNyquist(hz, rate) / rate;
        cosw = std::cos(w0);
        sinw = std::sin(w0);
    }
};

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
    // Dividing by a0 lets run() leave out the a0 term. a1 and a2 keep the sign they have in the
    // denominator, so run() subtracts them.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}
} // namespace

BiquadCoefficients BiquadCoefficients::lowPass(int rate, double hz, double q)
{
    const Angles w(rate, hz);
    // A larger q makes alpha smaller and the response sharper: q 0.7071 at w0 = pi/2 gives alpha ≈
    // 0.7071.
    const double alpha = w.sinw / (2 * q);
    return normalised((1 - w.cosw) / 2, 1 - w.cosw, (1 - w.cosw) / 2, 1 + alpha, -2 * w.cosw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::highPass(int rate, double hz, double q)
{
    const Angles w(rate, hz);
    const double alpha = w.sinw / (2 * q);
    return normalised((1 + w.cosw) / 2, -(1 + w.cosw), (1 + w.cosw) / 2, 1 + alpha, -2 * w.cosw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::bandPass(int rate, double hz, double q)
{
    const Angles w(rate, hz);
    const double alpha = w.sinw / (2 * q);
    // The numerator alpha, 0, -alpha gives a peak gain of exactly 1 at hz, whatever q is.
    return normalised(alpha, 0, -alpha, 1 + alpha, -2 * w.cosw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::notch(int rate, double hz, double q)
{
    const Angles w(rate, hz);
    const double alpha = w.sinw / (2 * q);
    // The numerator's zeros lie on the unit circle at w0, so hz itself is removed completely.
    return normalised(1, -2 * w.cosw, 1, 1 + alpha, -2 * w.cosw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::peaking(int rate, double hz, double q, double gainDb)
{
    const Angles w(rate, hz);
    const double alpha = w.sinw / (2 * q);
    // A is 10^(dB / 40), the square root of the linear gain: +6 dB gives A ≈ 1.41. At hz the
    // response is A squared, which is the full gainDb.
    const double a = std::pow(10.0, gainDb / 40);
    return normalised(1 + alpha * a, -2 * w.cosw, 1 - alpha * a, 1 + alpha / a, -2 * w.cosw, 1 - alpha / a);
}

BiquadCoefficients BiquadCoefficients::lowShelf(int rate, double hz, double gainDb, double slope)
{
    const Angles w(rate, hz);
    const double a = std::pow(10.0, gainDb / 40);
    // max(0, ...) keeps the root real for slopes where the radicand would go negative. Slope 1
    // makes the radicand exactly 2, so alpha = sin(w0) / sqrt(2).
    const double alpha = w.sinw / 2 * std::sqrt(std::max(0.0, (a + 1 / a) * (1 / slope - 1) + 2));
    // 2 * sqrt(A) * alpha is added in b0 and a0 and subtracted in b2 and a2.
    const double k = 2 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1) - (a - 1) * w.cosw + k), 2 * a * ((a - 1) - (a + 1) * w.cosw),
                      a * ((a + 1) - (a - 1) * w.cosw - k), (a + 1) + (a - 1) * w.cosw + k,
                      -2 * ((a - 1) + (a + 1) * w.cosw), (a + 1) + (a - 1) * w.cosw - k);
}

BiquadCoefficients BiquadCoefficients::highShelf(int rate, double hz, double gainDb, double slope)
{
    const Angles w(rate, hz);
    const double a = std::pow(10.0, gainDb / 40);
    const double alpha = w.sinw / 2 * std::sqrt(std::max(0.0, (a + 1 / a) * (1 / slope - 1) + 2));
    const double k = 2 * std::sqrt(a) * alpha;
    // These are the lowShelf formulas with cos(w0) negated and b1 and a1 negated, which moves the
    // shelf to the high end.
    return normalised(a * ((a + 1) + (a - 1) * w.cosw + k), -2 * a * ((a - 1) + (a + 1) * w.cosw),
                      a * ((a + 1) + (a - 1) * w.cosw - k), (a + 1) - (a - 1) * w.cosw + k,
                      2 * ((a - 1) - (a + 1) * w.cosw), (a + 1) - (a - 1) * w.cosw - k);
}

std::vector<double> butterworthQs(int sections)
{
    std::vector<double> qs;
    for (int k = 0; k < sections; ++k)
        qs.push_back(1 / (2 * std::cos(Pi * (2 * k + 1) / (4.0 * sections))));
    return qs;
}

void BiquadCascade::run(float* frames, qint64 count)
{
    // Sections run one after another over the whole block, each one reading the output the
    // previous section left in frames.
    for (Section& s : m_sections) {
        const BiquadCoefficients c = s.c;
        for (int ch = 0; ch < 2; ++ch) {
            double z1 = s.z[ch][0], z2 = s.z[ch][1];
            // p starts at the channel's first sample and steps by 2 over the other channel's
            // interleaved samples.
            float* p = frames + ch;
            for (qint64 i = 0; i < count; ++i, p += 2) {
                const double x = *p;
                // y needs only the current input and z1. z1 and z2 are then rebuilt from x and y
                // for the next frame.
                const double y = c.b0 * x + z1;
                z1 = c.b1 * x - c.a1 * y + z2;
                z2 = c.b2 * x - c.a2 * y;
                *p = float(y);
            }
            // Keep decaying state out of the denormal range, where arithmetic is slow.
            s.z[ch][0] = std::abs(z1) < 1e-30 ? 0 : z1;
            s.z[ch][1] = std::abs(z2) < 1e-30 ? 0 : z2;
        }
    }
}

EffectInfo filterEntry(const char* name, const char* summary, QVector<ParamInfo> params, CascadeDesign design)
{
    return {name, summary, std::move(params), false, [design](const EffectSettings& s, const StreamFormat& f) {
                // The cascade is built anew for each effect at the selection's rate, so every
                // section starts with zero state.
                return std::make_unique<FilterEffect>(design(s, f.rate));
            }};
}

namespace {
// The smallest power of two that holds frames (a ring of that size wraps by masking).
qint64 ringSize(qint64 frames)
{
    // Starting at 4 means the ring never has fewer than 4 frames: 100 frames gives 128.
    qint64 size = 4;
    while (size < frames)
        size *= 2;
    return size;
}
} // namespace

// The capacity is at least 1. The ring needs capacity + 2 frames rounded up to a power of two,
// because a read at full capacity also touches the frame one older and neither may be the slot
// push writes next. Capacity 1000 needs 1002 and gets 1024 frames (mask 1023), which is 2048
// floats.
DelayLine::DelayLine(qint64 capacityFrames)
    : m_capacity(std::max<qint64>(capacityFrames, 1)), m_mask(ringSize(m_capacity + 2) - 1),
      m_buffer(size_t(m_mask + 1) * 2, 0.0f)
{
}

float DelayLine::read(int channel, double delay) const
{
    // Below 1 the read would reach the slot of the next push. Clamping makes the newest pushed
    // frame the shortest tap.
    delay = std::clamp(delay, 1.0, double(m_capacity));
    const qint64 whole = qint64(delay);
    const float fraction = float(delay - double(whole));
    // Masking also wraps negative differences into [0, mask]; j is one frame older than i. Delay
    // 2.25 reads 2 and 3 frames back and returns 0.75 of the first plus 0.25 of the second.
    const qint64 i = (m_write - whole) & m_mask, j = (i - 1) & m_mask;
    const float a = m_buffer[size_t(i) * 2 + size_t(channel)];
    const float b = m_buffer[size_t(j) * 2 + size_t(channel)];
    return a + (b - a) * fraction;
}

void DelayLine::push(float left, float right)
{
    m_buffer[size_t(m_write) * 2] = left;
    m_buffer[size_t(m_write) * 2 + 1] = right;
    m_write = (m_write + 1) & m_mask;
}

// The line holds the longest delay the sweep can reach, plus 2 frames: 120 ms with no sweep at
// 44100 gives ceil(5292) + 2 = 5294.
FeedbackDelay::FeedbackDelay(const FeedbackDelaySettings& s, int rate)
    : m_s(s), m_rate(rate),
      m_line(qint64(std::ceil((s.baseMs + s.sweepMs) * rate / 1000.0)) + 2)
{
}

void FeedbackDelay::apply(Block& block)
{
    const double perMs = m_rate / 1000.0;
    // With no sweep the delay is constant, so this path skips the sines. It also leaves m_position
    // alone, because only the swept path reads it.
    if (m_s.sweepMs <= 0 || m_s.sweepHz <= 0) {
        const double delay = std::max(1.0, m_s.baseMs * perMs);
        for (qint64 i = 0; i < block.count; ++i) {
            float* f = block.frames + 2 * i;
            // Taps are read before the push, so a 1-frame delay returns the previous input, never
            // the current one.
            const float tapL = m_line.read(0, delay), tapR = m_line.read(1, delay);
            // The line stores the input plus feedback times the tap, so each echo is scaled again
            // on every pass: feedback 0.1 makes the second echo 0.1 of the first.
            m_line.push(float(f[0] + m_s.feedback * tapL), float(f[1] + m_s.feedback * tapR));
            f[0] = float(f[0] + m_s.wet * tapL);
            f[1] = float(f[1] + m_s.wet * tapR);
        }
        return;
    }
    // The sweeps' sines advance by rotation, restarted from the exact phase at each block.
    const double omega[2] = {2 * Pi * m_s.sweepHz / m_rate, 2 * Pi * m_s.sweepHz * m_s.rightSweepFactor / m_rate};
    double sine[2], cosine[2], stepSin[2], stepCos[2];
    for (int ch = 0; ch < 2; ++ch) {
        const double phase = omega[ch] * double(m_position) + (ch ? m_s.rightPhase : 0.0);
        sine[ch] = std::sin(phase);
        cosine[ch] = std::cos(phase);
        stepSin[ch] = std::sin(omega[ch]);
        stepCos[ch] = std::cos(omega[ch]);
    }
    // The delay swings from base (sine -1) to base + sweep (sine 1). Base 1 ms and sweep 2 ms at
    // 44100 give 44.1 to 132.3 frames.
    const double base = m_s.baseMs * perMs, half = m_s.sweepMs * perMs / 2;
    for (qint64 i = 0; i < block.count; ++i) {
        float* f = block.frames + 2 * i;
        float tap[2];
        for (int ch = 0; ch < 2; ++ch) {
            tap[ch] = m_line.read(ch, std::max(1.0, base + half * (1 + sine[ch])));
            // Angle addition gives sin and cos of the next frame from the step. s holds the new
            // sine until cosine has been updated from the old one.
            const double s = sine[ch] * stepCos[ch] + cosine[ch] * stepSin[ch];
            cosine[ch] = cosine[ch] * stepCos[ch] - sine[ch] * stepSin[ch];
            sine[ch] = s;
        }
        m_line.push(float(f[0] + m_s.feedback * tap[0]), float(f[1] + m_s.feedback * tap[1]));
        f[0] = float(f[0] + m_s.wet * tap[0]);
        f[1] = float(f[1] + m_s.wet * tap[1]);
    }
    m_position += block.count;
}

// Both conversions work in groups of eight samples, a loop of fixed length the compiler turns into vector
// instructions, and finish the rest one by one.
void samplesToFloats(const qint16* in, qint64 count, float* out)
{
    // -32768 maps to exactly -1.0, and 32767 maps to just below 1.0.
    constexpr float scale = 1.0f / 32768.0f;
    qint64 i = 0;
    for (; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k)
            out[i + k] = float(in[i + k]) * scale;
    for (; i < count; ++i)
        out[i] = float(in[i]) * scale;
}

namespace {
// Clipped first (NaN becomes 0), then rounded to nearest by the float adder itself: adding 1.5 * 2^23
// leaves no fraction bits. No branch and no libm call.
inline qint16 toSample(float x)
{
    constexpr float roundingBias = 12582912.0f;
    float v = x * 32768.0f;
    v = v == v ? v : 0.0f;
    // The upper clip at 32767 keeps the cast in range: 1.0 would otherwise give 32768, which
    // qint16 cannot hold.
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    // v = 2.5 becomes 12582914.5. Under the default rounding mode the adder rounds this tie to
    // even, 12582914, which leaves 2.
    return qint16(int((v + roundingBias) - roundingBias));
}
} // namespace

void floatsToSamples(const float* in, qint64 count, qint16* out)
{
    qint64 i = 0;
#if defined(__SSE2__)
    // The same steps four samples at a time (the conversion rounds to nearest, as the adder does).
    const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    const auto clipped = [&](const float* p) {
        __m128 v = _mm_mul_ps(_mm_loadu_ps(p), scale);
        // cmpord is all ones where v is not NaN, so the AND turns NaN lanes into +0.
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
        // The conversion uses the current rounding mode, nearest by default, which matches
        // toSample.
        return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, low), high));
    };
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(clipped(in + i), clipped(in + i + 4)));
#endif
    // The samples the vector loop left, or all samples without SSE2, go through toSample.
    for (; i < count; ++i)
        out[i] = toSample(in[i]);
}

} // namespace tonvera::transform
