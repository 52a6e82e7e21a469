#include "components/loudness/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <system_error>

namespace tonvera::loudness {

namespace {

using Pair = double __attribute__((vector_size(16)));     // a value of two channels side by side
using Block = double __attribute__((vector_size(64)));    // a pair of channels in four frames, one after the other
using BlockIndex = long long __attribute__((vector_size(64)));
using Floats8 = float __attribute__((vector_size(32)));   // the samples of a Block
constexpr int BlockFrames = 4, History = 2 * BlockFrames;

struct Biquad {
    double b0, b1, b2, a1, a2;
};

// A biquad rewritten so that each output depends on the outputs four and eight frames back, not on the
// one before: its denominator A(z) times A(-z), A(jz) and A(-jz), whose added poles the numerator's
// added zeros cancel again. Four frames then come out of one step, which waits for the last step only
// through one multiply-add.
struct FourStep {
    double m[History + 1] = {}, e4 = 0, e8 = 0;
    explicit FourStep(const Biquad& q)
    {
        // A(z)A(-z) = 1 + d2 z^-2 + d4 z^-4, and times its own value at jz: 1 + e4 z^-4 + e8 z^-8.
        const double d2 = 2 * q.a2 - q.a1 * q.a1, d4 = q.a2 * q.a2;
        e4 = 2 * d4 - d2 * d2, e8 = d4 * d4;
        const double b[3] = {q.b0, q.b1, q.b2}, byMinusZ[3] = {1, -q.a1, q.a2}, byJz[5] = {1, 0, -d2, 0, d4};
        double n[5] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                n[i + j] += b[i] * byMinusZ[j];
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                m[i + j] += n[i] * byJz[j];
    }
    // The outputs of four frames from their inputs x[k], k frames back (x[0] the frames' own), and the
    // outputs four and eight frames back.
    Block operator()(const Block (&x)[History + 1], Block y4, Block y8) const
    {
        return (((m[0] * x[0] + m[1] * x[1]) + (m[2] * x[2] + m[3] * x[3]))
                + ((m[4] * x[4] + m[5] * x[5]) + (m[6] * x[6] + m[7] * x[7])) + (m[8] * x[8] - e8 * y8))
               - e4 * y4;
    }
    // One frame's output from the history (the latest first) of input and output.
    Pair operator()(Pair x, const Pair (&in)[History], const Pair (&out)[History]) const
    {
        Pair sum = m[0] * x - e4 * out[3] - e8 * out[7];
        for (int k = 1; k <= History; ++k)
            sum += m[k] * in[k - 1];
        return sum;
    }
};

// The K-weighting of two channels: the last eight frames (the latest first) of the input, the shelf's
// output and the high pass's output, and the squares of the stretch under way.
struct PairState {
    Pair input[History] = {}, shelved[History] = {}, output[History] = {};
    Pair squares = {};
};

// The frames of history from first on (the latest first) as a block, earliest frame first.
Block blockOf(const Pair (&history)[History], int first)
{
    Block b;
    for (int f = 0; f < BlockFrames; ++f)
        b[2 * f] = history[first + BlockFrames - 1 - f][0], b[2 * f + 1] = history[first + BlockFrames - 1 - f][1];
    return b;
}
void storeBlock(Pair (&history)[History], int first, Block b)
{
    for (int f = 0; f < BlockFrames; ++f)
        history[first + BlockFrames - 1 - f] = Pair{b[2 * f], b[2 * f + 1]};
}
// The four frames that end k frames (1 to 3) before the end of later: the last k of earlier, then later's.
template <int K>
Block shifted(Block earlier, Block later)
{
    constexpr long long o = 2 * (BlockFrames - K);
    return __builtin_shuffle(earlier, later, BlockIndex{o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7});
}
// The inputs k = 0 to 8 frames back of the four frames of now, from the blocks before it.
void delays(Block now, Block before, const Block (&last)[History + 1], Block (&x)[History + 1])
{
    x[0] = now, x[1] = shifted<1>(before, now), x[2] = shifted<2>(before, now), x[3] = shifted<3>(before, now);
    x[4] = before, x[5] = last[1], x[6] = last[2], x[7] = last[3], x[8] = last[4];
}

void pushFrame(Pair (&history)[History], Pair latest)
{
    std::copy_backward(history, history + History - 1, history + History);
    history[0] = latest;
}

// K-weights frames of the two channels at in[0] and in[second] (stride samples from one frame to the
// next) through shelf then highPass, carrying state and adding the outputs' squares. Built for
// processors with fused multiply-add and wide vectors too.
[[gnu::target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")]] void kWeight(const FourStep& shelf, const FourStep& highPass,
                                                                 const float* in, ptrdiff_t second, size_t stride,
                                                                 size_t frames, PairState& state)
{
    // x[k], s[k]: the blocks of input and shelf output k frames back; y4, y8: of output.
    Block x[History + 1], s[History + 1];
    {
        const Block x4 = blockOf(state.input, 0), x8 = blockOf(state.input, BlockFrames);
        const Block s4 = blockOf(state.shelved, 0), s8 = blockOf(state.shelved, BlockFrames);
        const Block none[History + 1] = {};
        delays(x4, x8, none, x), delays(s4, s8, none, s);   // only x[0..4] and s[0..4] are used below
    }
    Block y4 = blockOf(state.output, 0), y8 = blockOf(state.output, BlockFrames), sum = {};
    const bool inRow = stride == 2 && second == 1;   // stereo: four frames are eight samples in a row
    for (; frames >= BlockFrames; frames -= BlockFrames, in += BlockFrames * stride) {
        Block now;
        if (inRow) {
            Floats8 samples;
            std::memcpy(&samples, in, sizeof samples);
            now = __builtin_convertvector(samples, Block);
        } else {
            for (int f = 0; f < BlockFrames; ++f)
                now[2 * f] = in[size_t(f) * stride], now[2 * f + 1] = in[ptrdiff_t(size_t(f) * stride) + second];
        }
        Block xs[History + 1], ss[History + 1];
        delays(now, x[0], x, xs);
        const Block shelvedNow = shelf(xs, s[0], s[4]);
        delays(shelvedNow, s[0], s, ss);
        const Block y = highPass(ss, y4, y8);
        sum += y * y;
        std::copy_n(xs, History + 1, x), std::copy_n(ss, History + 1, s);
        y8 = y4, y4 = y;
    }
    storeBlock(state.input, 0, x[0]), storeBlock(state.input, BlockFrames, x[4]);
    storeBlock(state.shelved, 0, s[0]), storeBlock(state.shelved, BlockFrames, s[4]);
    storeBlock(state.output, 0, y4), storeBlock(state.output, BlockFrames, y8);
    for (int f = 0; f < BlockFrames; ++f)
        state.squares += Pair{sum[2 * f], sum[2 * f + 1]};
    for (; frames > 0; --frames, in += stride) {   // the frames short of a block
        const Pair xn = {double(in[0]), double(in[second])};
        const Pair sn = shelf(xn, state.input, state.shelved);
        const Pair yn = highPass(sn, state.shelved, state.output);
        state.squares += yn * yn;
        pushFrame(state.input, xn), pushFrame(state.shelved, sn), pushFrame(state.output, yn);
    }
}

} // namespace

// K-weighting (ITU-R BS.1770-4: a high shelf, then a high pass, designed for any rate from their
// analogue prototypes) and each channel's sum of squares over 100 ms stretches, from which the gated
// 400 ms blocks and the 3 s short-term windows are summed when a measurement is asked for. The filters
// run in double precision, four frames of two channels at a time.
struct Meter::Weighting {
    FourStep shelf{Biquad{}}, highPass{Biquad{}};
    int channels;
    std::vector<double> weight;   // per channel: 1, 1.41 for the surrounds, 0 for the LFE
    size_t stretchFrames;         // frames in 100 ms
    size_t filled = 0;            // frames of the stretch under way
    std::vector<PairState> pairs; // the channels in pairs (the last one of an odd count twice)
    std::vector<double> stretches;   // the weighted sums of squares of the finished stretches

    Weighting(int rate, int channelCount)
        : channels(channelCount), weight(size_t(channelCount), 1.0), stretchFrames(size_t(rate + 5) / 10),
          pairs(size_t(channelCount + 1) / 2)
    {
        const double shelfK = std::tan(M_PI * 1681.974450955533 / rate), shelfQ = 0.7071752369554196;
        const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double shelfA0 = 1.0 + shelfK / shelfQ + shelfK * shelfK;
        shelf = FourStep(Biquad{(vh + vb * shelfK / shelfQ + shelfK * shelfK) / shelfA0, 2.0 * (shelfK * shelfK - vh) / shelfA0,
                 (vh - vb * shelfK / shelfQ + shelfK * shelfK) / shelfA0, 2.0 * (shelfK * shelfK - 1.0) / shelfA0,
                 (1.0 - shelfK / shelfQ + shelfK * shelfK) / shelfA0});
        const double passK = std::tan(M_PI * 38.13547087602444 / rate), passQ = 0.5003270373238773;
        const double passA0 = 1.0 + passK / passQ + passK * passK;
        highPass = FourStep(Biquad{1.0, -2.0, 1.0, 2.0 * (passK * passK - 1.0) / passA0, (1.0 - passK / passQ + passK * passK) / passA0});
        // The channel order of WAVE and FLAC: L R C LFE Ls Rs, or L R Ls Rs for four and L R C Ls Rs for
        // five; channels past the sixth are not counted.
        const auto surround = [&](int c) { weight[size_t(c)] = 1.41; };
        if (channels == 4) {
            surround(2), surround(3);
        } else if (channels == 5) {
            surround(3), surround(4);
        } else {
            for (int c = 3; c < channels; ++c)
                weight[size_t(c)] = c == 4 || c == 5 ? 1.41 : 0.0;
        }
    }

    // samples: interleaved, full scale at 1.
    void add(const float* samples, size_t frames)
    {
        while (frames > 0) {
            const size_t run = std::min(frames, stretchFrames - filled);
            for (size_t p = 0; p < pairs.size(); ++p) {
                const int first = int(p) * 2;
                kWeight(shelf, highPass, samples + first, first + 1 < channels ? 1 : 0, size_t(channels), run, pairs[p]);
                flushDenormals(pairs[p]);
            }
            samples += run * size_t(channels);
            frames -= run;
            filled += run;
            if (filled == stretchFrames)
                finishStretch();
        }
    }

    void finishStretch()
    {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += weight[size_t(c)] * pairs[size_t(c / 2)].squares[c % 2];
        stretches.push_back(sum);
        for (PairState& pair : pairs)
            pair.squares = Pair{};
        filled = 0;
    }

    // Values that have died away are set to zero, so that silence never reaches the slow denormal
    // numbers: over one 100 ms run the filters' outputs fall by at most a factor of 1e-11.
    static void flushDenormals(PairState& state)
    {
        for (Pair* history : {state.input, state.shelved, state.output})
            for (int i = 0; i < History; ++i)
                for (int l = 0; l < 2; ++l)
                    if (std::abs(history[i][l]) < 1e-200)
                        history[i][l] = 0;
    }

    // The mean weighted squares of the windows of count stretches, one every step stretches, the first
    // ending with the countth stretch.
    void windows(size_t count, size_t step, std::vector<double>& out) const
    {
        const double frames = double(count * stretchFrames);
        for (size_t end = count; end <= stretches.size(); end += step) {
            double sum = 0;
            for (size_t i = end - count; i < end; ++i)
                sum += stretches[i];
            out.push_back(sum / frames);
        }
    }
};

namespace {

// BS.1770's loudness of a mean square, and the mean square of -70 LUFS (the absolute gate).
double loudnessOf(double energy) { return 10.0 * std::log10(energy) - 0.691; }
const double AbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);

// Integrated loudness (ITU-R BS.1770-4): the mean of the 400 ms blocks above -70 LUFS and above 10 LU
// under their mean.
double gatedLoudness(std::vector<double> blocks)
{
    std::erase_if(blocks, [](double e) { return e < AbsoluteGate; });
    if (blocks.empty())
        return -HUGE_VAL;
    const double relativeGate = std::max(AbsoluteGate, std::accumulate(blocks.begin(), blocks.end(), 0.0) / double(blocks.size()) * 0.1);
    double sum = 0;
    size_t count = 0;
    for (double e : blocks)
        if (e >= relativeGate)
            sum += e, ++count;
    return count ? loudnessOf(sum / double(count)) : -HUGE_VAL;
}

// Loudness range (EBU Tech 3342): the spread from the 10th to the 95th percentile of the short-term
// loudness, over the windows above -70 LUFS and above 20 LU under their mean.
double loudnessRange(std::vector<double> windows)
{
    std::erase_if(windows, [](double e) { return e < AbsoluteGate; });
    if (windows.empty())
        return 0.0;
    std::sort(windows.begin(), windows.end());
    const double relativeGate = std::accumulate(windows.begin(), windows.end(), 0.0) / double(windows.size()) * 0.01;
    const auto gated = std::lower_bound(windows.begin(), windows.end(), relativeGate);
    const size_t count = size_t(windows.end() - gated);
    if (count == 0)
        return 0.0;
    const auto percentile = [&](double p) { return gated[ptrdiff_t(double(count - 1) * p + 0.5)]; };
    return loudnessOf(percentile(0.95)) - loudnessOf(percentile(0.10));
}

// The true-peak interpolator: a windowed sinc of Taps taps at Phases times the rate, in Phases phases.
constexpr int Phases = 4, Taps = 49, TapsPerPhase = (Taps + Phases - 1) / Phases, Chunk = 256;

// 16-bit samples as floats, full scale at 1; gives the largest magnitude among them.
[[gnu::target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")]] float toFloats(const int16_t* samples, size_t n,
                                                                                     float* out)
{
    constexpr size_t Lanes = 16;
    int lanes[Lanes] = {};
    size_t i = 0;
    for (; i + Lanes <= n; i += Lanes)
        for (size_t j = 0; j < Lanes; ++j) {
            const int v = samples[i + j];
            out[i + j] = float(v) * (1.0f / 32768.0f);
            lanes[j] = std::max(lanes[j], std::abs(v));
        }
    for (; i < n; ++i) {
        out[i] = float(samples[i]) * (1.0f / 32768.0f);
        lanes[0] = std::max(lanes[0], std::abs(int(samples[i])));
    }
    return float(*std::max_element(lanes, lanes + Lanes)) * (1.0f / 32768.0f);
}

// The largest magnitude of n values. Kept in lanes, compared element by element, as the compiler keeps
// no running largest in vector code.
[[gnu::target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")]] float largestMagnitude(const float* v, size_t n)
{
    constexpr size_t Lanes = 16;
    float lanes[Lanes] = {};
    size_t i = 0;
    for (; i + Lanes <= n; i += Lanes)
        for (size_t j = 0; j < Lanes; ++j)
            lanes[j] = std::max(lanes[j], std::abs(v[i + j]));
    for (; i < n; ++i)
        lanes[0] = std::max(lanes[0], std::abs(v[i]));
    return *std::max_element(lanes, lanes + Lanes);
}

using Floats = float __attribute__((vector_size(64)));   // sixteen samples
using Ints = int __attribute__((vector_size(64)));
constexpr size_t Width = 16;   // samples in Floats

// The taps of each phase that weigh most: those of the four samples nearest to the interpolated point.
constexpr int NearFrom = TapsPerPhase / 2 - 2, NearTo = NearFrom + 4;

// The largest magnitude of the interpolated values of phases 1 to 3 of h for the count samples at x,
// whose earlier samples of one channel lie stride apart, TapsPerPhase - 1 of them before x; up to
// Width - 1 samples past the count are read but not used. Only values above above count: sixteen
// outputs of each phase at a time are first summed over their near taps, and the far ones, which can
// add at most farReach, are summed only where that could lift one above it. Each tap's inputs are
// loaded once for the three phases.
[[gnu::target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")]] float largestBetween(
    const float (&h)[Phases][TapsPerPhase], const float* x, size_t count, size_t stride, float above, float farReach)
{
    const auto magnitude = [](Floats v) { return Floats(Ints(v) & 0x7fffffff); };
    const auto greater = [](Floats a, Floats b) { return a > b ? a : b; };
    const auto load = [&](size_t i, int k) {
        Floats in;
        std::memcpy(&in, x + i - size_t(k) * stride, sizeof in);
        return in;
    };
    // Whether a lane of v is not negative: its sign bit clear (kept to bit operations, which the
    // compiler does not take apart lane by lane).
    const auto anyNotNegative = [](Floats v) {
        const Ints negative = Ints(v) >> 31;
        uint64_t words[sizeof v / sizeof(uint64_t)];
        std::memcpy(words, &negative, sizeof v);
        return std::any_of(std::begin(words), std::end(words), [](uint64_t w) { return w != ~uint64_t(0); });
    };
    const Floats lift = Floats{} + farReach - above;
    Floats top = {};
    for (size_t i = 0; i < count; i += Width) {
        Floats near1 = {}, near2 = {}, near3 = {};
        for (int k = NearFrom; k < NearTo; ++k) {
            const Floats in = load(i, k);
            near1 += h[1][k] * in, near2 += h[2][k] * in, near3 += h[3][k] * in;
        }
        if (!anyNotNegative(greater(magnitude(near1), greater(magnitude(near2), magnitude(near3))) + lift))
            continue;   // no output can pass above
        Floats far1 = {}, far2 = {}, far3 = {};
        const auto addFar = [&](int from, int to) {
            for (int k = from; k < to; ++k) {
                const Floats in = load(i, k);
                far1 += h[1][k] * in, far2 += h[2][k] * in, far3 += h[3][k] * in;
            }
        };
        addFar(0, NearFrom), addFar(NearTo, TapsPerPhase);
        Floats larger = greater(magnitude(near1 + far1), greater(magnitude(near2 + far2), magnitude(near3 + far3)));
        for (size_t j = count - i; j < Width; ++j)   // outputs past count do not count
            larger[j] = 0;
        top = greater(top, larger);
    }
    float largest = 0;
    for (size_t j = 0; j < Width; ++j)
        largest = std::max(largest, top[j]);
    return largest;
}

} // namespace

// Phase 0 of the interpolator is the sample itself (the windowed sinc is 1 at its centre and 0 at every
// other fourth tap), so only phases 1 to 3 are computed, and only for stretches whose largest sample,
// times the most an interpolated value can exceed it, could pass the peak found so far.
struct Meter::TruePeak {
    float h[Phases][TapsPerPhase] = {};
    float bound = 0;     // the most any output can exceed the largest input it is made of
    float farBound = 0;  // the most the far taps of a phase can add, against the largest input
    size_t channels;
    size_t past;                // samples of the earlier frames the next outputs need
    std::vector<float> input;   // interleaved, as the samples come: past earlier ones first, Width spare
    size_t count = 0;           // samples in input after the past ones
    double peak = 0;

    explicit TruePeak(int channelCount)
        : channels(size_t(channelCount)), past((TapsPerPhase - 1) * channels), input(past + Width, 0.0f)
    {
        // A Hann-windowed sinc at a quarter of the oversampled rate, split into its four phases.
        for (int j = 0; j < Taps; ++j) {
            const double m = j - (Taps - 1) / 2.0, x = M_PI * m / Phases;
            const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
            h[j % Phases][j / Phases] = float(sinc * 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (Taps - 1))));
        }
        for (const auto& phase : h) {
            float sum = 0, far = 0;
            for (int k = 0; k < TapsPerPhase; ++k) {
                sum += std::abs(phase[k]);
                far += k < NearFrom || k >= NearTo ? std::abs(phase[k]) : 0.0f;
            }
            bound = std::max(bound, sum);
            farBound = std::max(farBound, far);
        }
    }

    // The channels are interpolated as they lie, interleaved: every tap reaches channels samples back.
    void add(const int16_t* samples, size_t frames)
    {
        std::copy_n(input.begin() + ptrdiff_t(count), past, input.begin());
        count = frames * channels;
        input.resize(past + count + Width);
        float* x = input.data() + past;
        for (size_t from = 0; from < count; from += Chunk) {
            const size_t stretch = std::min<size_t>(Chunk, count - from);
            const float largestSample = toFloats(samples + from, stretch, x + from);
            peak = std::max(peak, double(largestSample));
            // The largest input of the stretch's outputs; where even that cannot exceed the peak found,
            // none of them can.
            const float largest = std::max(largestSample, largestMagnitude(x + from - past, past));
            if (largest * bound > peak)
                peak = std::max(peak, double(largestBetween(h, x + from, stretch, channels, float(peak), largest * farBound)));
        }
    }

    // The samples of the last add(), full scale at 1.
    const float* latest() const { return input.data() + past; }
};

double Measurement::truePeakDb() const { return truePeak > 0 ? 20.0 * std::log10(truePeak) : -HUGE_VAL; }

Meter::Meter(int rate, int channels, bool withRange)
{
    if (rate < 16 || rate > 2822400 || channels <= 0 || channels > 64)
        return;
    m_withRange = withRange;
    m_weighting = std::make_unique<Weighting>(rate, channels);
    m_truePeak = std::make_unique<TruePeak>(channels);
}

Meter::~Meter() = default;

void Meter::add(const int16_t* samples, size_t frames)
{
    if (m_weighting && frames > 0) {
        m_truePeak->add(samples, frames);
        m_weighting->add(m_truePeak->latest(), frames);
        m_frames += qint64(frames);
    }
}

Measurement Meter::measurement() const { return together({this}); }

Measurement Meter::together(const std::vector<const Meter*>& meters)
{
    std::vector<double> blocks, shortTerm;
    Measurement m;
    bool withRange = true;
    for (const Meter* meter : meters)
        if (meter && meter->m_weighting) {
            meter->m_weighting->windows(4, 1, blocks);
            if (meter->m_withRange)
                meter->m_weighting->windows(30, 10, shortTerm);
            withRange = withRange && meter->m_withRange;
            m.truePeak = std::max(m.truePeak, meter->m_truePeak->peak);
        }
    m.integrated = gatedLoudness(std::move(blocks));
    if (withRange)
        m.range = loudnessRange(std::move(shortTerm));
    return m;
}

MeterThread::MeterThread(int rate, int channels, bool withRange)
    : m_meter(std::make_shared<Meter>(rate, channels, withRange)), m_channels(channels)
{
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread: add() measures on the caller's thread.
    }
}

MeterThread::~MeterThread() { finish(); }

void MeterThread::add(const QVector<int16_t>& samples)
{
    if (m_channels <= 0 || samples.isEmpty())
        return;
    if (!m_thread.joinable()) {
        m_meter->add(samples.constData(), size_t(samples.size() / m_channels));
        return;
    }
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_queue.size() < MaxQueued; });
    m_queue.push_back(samples);
    m_changed.notify_all();
}

void MeterThread::run()
{
    for (;;) {
        QVector<int16_t> block;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_ended; });
            if (m_queue.empty())
                return;
            block = std::move(m_queue.front());
            m_queue.pop_front();
            m_changed.notify_all();
        }
        m_meter->add(block.constData(), size_t(block.size() / m_channels));
    }
}

std::shared_ptr<Meter> MeterThread::finish()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_lock);
            m_ended = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    return m_meter;
}

} // namespace tonvera::loudness
