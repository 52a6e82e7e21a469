#include "components/loudness/LoudnessMeter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>
#include <system_error>

namespace tonvera::loudness {

namespace {

using Pair = double __attribute__((vector_size(16)));   // a value of two channels side by side
constexpr int History = 8;   // frames of history the filters keep: enough for the widest steps

std::atomic<VectorInstructions> vectorLimit{VectorInstructions::Avx512};

// The widest vector instructions the processor has, within the limit set; each has its own build of the
// loops below. Other processors than x86-64 run the build for two doubles a vector (Sse2's).
VectorInstructions widestVectors()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const VectorInstructions processor = __builtin_cpu_supports("x86-64-v4") ? VectorInstructions::Avx512
                                                : __builtin_cpu_supports("x86-64-v3") ? VectorInstructions::Avx2
                                                                                      : VectorInstructions::Sse2;
#else
    constexpr VectorInstructions processor = VectorInstructions::Sse2;
#endif
    return std::max(processor, vectorLimit.load(std::memory_order_relaxed));   // the later ones are narrower
}

// Work::run<Scale>(args...) in the build for the processor's widest vectors: Scale 4 for AVX-512, 2 for
// AVX2, 1 for SSE2. Work's run is inlined into each build.
template <typename Work, typename... Args>
auto onWidestVectors(Args... args)
{
#if defined(__x86_64__) && defined(__GNUC__)
    switch (widestVectors()) {
    case VectorInstructions::Avx512:
        return [](Args... a) __attribute__((target("arch=x86-64-v4"))) { return Work::template run<4>(a...); }(args...);
    case VectorInstructions::Avx2:
        return [](Args... a) __attribute__((target("arch=x86-64-v3"))) { return Work::template run<2>(a...); }(args...);
    case VectorInstructions::Sse2:
        break;
    }
#endif
    return Work::template run<1>(args...);
}

template <typename T, int Size>
struct VectorOf {
    typedef T type __attribute__((vector_size(Size * sizeof(T))));
};

struct Biquad {
    double b0, b1, b2, a1, a2;
};

// A biquad rewritten so that each output depends on the outputs Frames and twice Frames back, not on
// the one before: its denominator is multiplied by its own values at z times the Frames-th roots of
// -1 (then 1 + d z^-k + e z^-2k becomes 1 + (2e - d^2) z^-2k + e^2 z^-4k, doubling k), and the
// numerator by the same, whose zeros cancel the added poles. Frames frames then come out of one step,
// which waits for the step before only through one multiply-add.
template <int Frames>
struct LookAhead {
    double m[2 * Frames + 1] = {}, e1 = 0, e2 = 0;   // the numerator; the outputs' weights Frames and 2 Frames back
    explicit LookAhead(const Biquad& q)
    {
        double numerator[2 * Frames + 1] = {q.b0, q.b1, q.b2}, d = q.a1, e = q.a2;
        for (int k = 1; k < Frames; k *= 2) {
            const double factor[3] = {1, -d, e};   // at z^0, z^-k, z^-2k
            double product[2 * Frames + 1] = {};
            for (int i = 0; i <= 2 * k; ++i)
                for (int j = 0; j < 3; ++j)
                    product[i + j * k] += numerator[i] * factor[j];
            std::copy_n(product, 2 * Frames + 1, numerator);
            const double nextD = 2 * e - d * d;
            e = e * e, d = nextD;
        }
        std::copy_n(numerator, 2 * Frames + 1, m), e1 = d, e2 = e;
    }
    // One frame's output from x and the history (the latest first) of input and output.
    Pair operator()(Pair x, const Pair (&in)[History], const Pair (&out)[History]) const
    {
        Pair sum = m[0] * x - e1 * out[Frames - 1] - e2 * out[2 * Frames - 1];
        for (int k = 1; k <= 2 * Frames; ++k)
            sum += m[k] * in[k - 1];
        return sum;
    }
};

// The K-weighting of two channels: the last frames (the latest first) of the input, the shelf's
// output and the high pass's output, and the squares of the stretch under way.
struct PairState {
    Pair input[History] = {}, shelved[History] = {}, output[History] = {};
    Pair squares = {};
};

void pushFrame(Pair (&history)[History], Pair latest)
{
    std::copy_backward(history, history + History - 1, history + History);
    history[0] = latest;
}

// The filters on vectors of Frames frames of a channel pair, the earliest frame first.
template <int Frames>
struct Steps {
    using Block = typename VectorOf<double, 2 * Frames>::type;
    using Samples = typename VectorOf<float, 2 * Frames>::type;
    static constexpr int Taps = 2 * Frames + 1;

    // The frames of history from first on (the latest first) as a block.
    static Block blockOf(const Pair (&history)[History], int first)
    {
        Block b;
        for (int f = 0; f < Frames; ++f)
            b[2 * f] = history[first + Frames - 1 - f][0], b[2 * f + 1] = history[first + Frames - 1 - f][1];
        return b;
    }
    static void store(Pair (&history)[History], int first, Block b)
    {
        for (int f = 0; f < Frames; ++f)
            history[first + Frames - 1 - f] = Pair{b[2 * f], b[2 * f + 1]};
    }
    // The Frames frames that end k frames before the end of later: the last k of earlier, then later's.
    template <int K, size_t... I>
    static Block shifted(Block earlier, Block later, std::index_sequence<I...>)
    {
        return __builtin_shufflevector(earlier, later, (2 * (Frames - K) + int(I))...);
    }
    // The blocks k = 0 to 2 Frames frames back from now, given the first Frames + 1 of those of the
    // block before now: all a step reads, and all it keeps for the next.
    static void delays(Block now, const Block (&before)[Frames + 1], Block (&out)[Taps])
    {
        out[0] = now;
        [&]<size_t... K>(std::index_sequence<K...>) {
            ((out[K + 1] = shifted<int(K) + 1>(before[0], now, std::make_index_sequence<2 * Frames>{})), ...);
        }(std::make_index_sequence<Frames - 1>{});
#pragma GCC unroll 8
        for (int k = 0; k <= Frames; ++k)
            out[Frames + k] = before[k];
    }
    static Block step(const LookAhead<Frames>& f, const Block (&x)[Taps], Block y1, Block y2)
    {
        Block sum = f.m[Taps - 1] * x[Taps - 1] - f.e2 * y2;
#pragma GCC unroll 8
        for (int k = 0; k + 1 < Taps; k += 2)
            sum += f.m[k] * x[k] + f.m[k + 1] * x[k + 1];
        return sum - f.e1 * y1;
    }

    // K-weights frames of the two channels at in[0] and in[second] (stride samples from one frame to
    // the next) through shelf then highPass, carrying state and adding the outputs' squares.
    [[gnu::always_inline]] static inline void run(const LookAhead<Frames>& shelf, const LookAhead<Frames>& highPass,
                                                  const float* in, ptrdiff_t second, size_t stride, size_t frames,
                                                  PairState& state)
    {
        // x[k], s[k]: the blocks of input and shelf output k frames back from the last block's start.
        Block x[Frames + 1] = {}, s[Frames + 1] = {};
        {
            Block earlier[Frames + 1] = {}, all[Taps];
            earlier[0] = blockOf(state.input, Frames);
            delays(blockOf(state.input, 0), earlier, all);
            std::copy_n(all, Frames + 1, x);
            earlier[0] = blockOf(state.shelved, Frames);
            delays(blockOf(state.shelved, 0), earlier, all);
            std::copy_n(all, Frames + 1, s);
        }
        Block y1 = blockOf(state.output, 0), y2 = blockOf(state.output, Frames), sum = {};
        const bool inRow = stride == 2 && second == 1;   // stereo: the frames' samples lie in a row
        for (; frames >= Frames; frames -= Frames, in += Frames * stride) {
            Block now;
            if (inRow) {
                Samples samples;
                std::memcpy(&samples, in, sizeof samples);
                now = __builtin_convertvector(samples, Block);
            } else {
                for (int f = 0; f < Frames; ++f)
                    now[2 * f] = in[size_t(f) * stride], now[2 * f + 1] = in[ptrdiff_t(size_t(f) * stride) + second];
            }
            Block xs[Taps], ss[Taps];
            delays(now, x, xs);
            delays(step(shelf, xs, s[0], s[Frames]), s, ss);
            const Block y = step(highPass, ss, y1, y2);
            sum += y * y;
#pragma GCC unroll 8
            for (int k = 0; k <= Frames; ++k)
                x[k] = xs[k], s[k] = ss[k];
            y2 = y1, y1 = y;
        }
        store(state.input, 0, x[0]), store(state.input, Frames, x[Frames]);
        store(state.shelved, 0, s[0]), store(state.shelved, Frames, s[Frames]);
        store(state.output, 0, y1), store(state.output, Frames, y2);
        for (int f = 0; f < Frames; ++f)
            state.squares += Pair{sum[2 * f], sum[2 * f + 1]};
        for (; frames > 0; --frames, in += stride) {   // the frames short of a block
            const Pair xn = {double(in[0]), double(in[second])};
            const Pair sn = shelf(xn, state.input, state.shelved);
            const Pair yn = highPass(sn, state.shelved, state.output);
            state.squares += yn * yn;
            pushFrame(state.input, xn), pushFrame(state.shelved, sn), pushFrame(state.output, yn);
        }
    }
};

// The K-weighting filters in the forms the builds below take.
struct KFilters {
    LookAhead<1> shelf1, highPass1;
    LookAhead<2> shelf2, highPass2;
    LookAhead<4> shelf4, highPass4;
    KFilters(const Biquad& shelf, const Biquad& highPass)
        : shelf1(shelf), highPass1(highPass), shelf2(shelf), highPass2(highPass), shelf4(shelf), highPass4(highPass)
    {
    }
};

// K-weighting in steps of as many frames of a channel pair as the vectors hold doubles for.
struct KWeighting {
    template <int Scale>
    [[gnu::always_inline]] static inline void run(const KFilters* k, const float* in, ptrdiff_t second, size_t stride,
                                                  size_t frames, PairState* state)
    {
        if constexpr (Scale == 4)
            Steps<4>::run(k->shelf4, k->highPass4, in, second, stride, frames, *state);
        else if constexpr (Scale == 2)
            Steps<2>::run(k->shelf2, k->highPass2, in, second, stride, frames, *state);
        else
            Steps<1>::run(k->shelf1, k->highPass1, in, second, stride, frames, *state);
    }
};

} // namespace

// K-weighting (ITU-R BS.1770-4: a high shelf, then a high pass, designed for any rate from their
// analogue prototypes) and each channel's sum of squares over 100 ms stretches, from which the gated
// 400 ms blocks and the 3 s short-term windows are summed when a measurement is asked for. The filters
// run in double precision on two channels at a time, as many frames a step as the vectors hold.
struct Meter::Weighting {
    KFilters filters;
    int channels;
    std::vector<double> weight;   // per channel: 1, 1.41 for the surrounds, 0 for the LFE
    size_t stretchFrames;         // frames in 100 ms
    size_t filled = 0;            // frames of the stretch under way
    std::vector<PairState> pairs; // the channels in pairs (the last one of an odd count twice)
    std::vector<double> stretches;   // the weighted sums of squares of the finished stretches

    Weighting(int rate, int channelCount)
        : filters(kFilters(rate)), channels(channelCount), weight(size_t(channelCount), 1.0),
          stretchFrames(size_t(rate + 5) / 10), pairs(size_t(channelCount + 1) / 2)
    {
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

    // The shelf and the high pass for rate Hz.
    static KFilters kFilters(int rate)
    {
        const double shelfK = std::tan(M_PI * 1681.974450955533 / rate), shelfQ = 0.7071752369554196;
        const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double shelfA0 = 1.0 + shelfK / shelfQ + shelfK * shelfK;
        const Biquad shelf{(vh + vb * shelfK / shelfQ + shelfK * shelfK) / shelfA0, 2.0 * (shelfK * shelfK - vh) / shelfA0,
                 (vh - vb * shelfK / shelfQ + shelfK * shelfK) / shelfA0, 2.0 * (shelfK * shelfK - 1.0) / shelfA0,
                 (1.0 - shelfK / shelfQ + shelfK * shelfK) / shelfA0};
        const double passK = std::tan(M_PI * 38.13547087602444 / rate), passQ = 0.5003270373238773;
        const double passA0 = 1.0 + passK / passQ + passK * passK;
        const Biquad highPass{1.0, -2.0, 1.0, 2.0 * (passK * passK - 1.0) / passA0, (1.0 - passK / passQ + passK * passK) / passA0};
        return KFilters(shelf, highPass);
    }

    // samples: interleaved, full scale at 1.
    void add(const float* samples, size_t frames)
    {
        while (frames > 0) {
            const size_t run = std::min(frames, stretchFrames - filled);
            for (size_t p = 0; p < pairs.size(); ++p) {
                const int first = int(p) * 2;
                onWidestVectors<KWeighting>(&filters, samples + first, ptrdiff_t(first + 1 < channels ? 1 : 0),
                                            size_t(channels), run, &pairs[p]);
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
[[gnu::always_inline]] inline float toFloats(const int16_t* samples, size_t n, float* out)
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
[[gnu::always_inline]] inline float largestMagnitude(const float* v, size_t n)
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

constexpr size_t MostLanes = 16;   // floats in the widest vectors

// The taps of each phase that weigh most: those of the four samples nearest to the interpolated point.
constexpr int NearFrom = TapsPerPhase / 2 - 2, NearTo = NearFrom + 4;

// The true peak's work on vectors of four floats a Scale.
struct Interpolation {
    // The largest magnitude of the interpolated values of phases 1 to 3 of h for the count samples at
    // x, whose earlier samples of one channel lie stride apart, TapsPerPhase - 1 of them before x; up
    // to MostLanes - 1 samples past the count are read but not used. Values not above `above` may be
    // passed over (the caller keeps the higher of the two): a vector of outputs of each phase is first
    // summed over its near taps, and the far ones, which can add at most farReach, are summed only where
    // that could lift one above it. Each tap's inputs are loaded once for the three phases.
    template <int Scale>
    [[gnu::always_inline]] static inline float largestBetween(const float (*h)[TapsPerPhase], const float* x,
                                                              size_t count, size_t stride, float above, float farReach)
    {
        constexpr size_t Lanes = 4 * Scale;
        using Floats = typename VectorOf<float, Lanes>::type;
        using Ints = typename VectorOf<int, Lanes>::type;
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
        for (size_t i = 0; i < count; i += Lanes) {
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
            for (size_t j = count - i; j < Lanes; ++j)   // outputs past count do not count
                larger[j] = 0;
            top = greater(top, larger);
        }
        float largest = 0;
        for (size_t j = 0; j < Lanes; ++j)
            largest = std::max(largest, top[j]);
        return largest;
    }

    // Converts the count samples into x (whose past samples before it hold the ones before), and gives
    // the highest of peak and the true peak of the interpolated values they end: the stretches of Chunk
    // samples whose inputs are too low to pass the peak found, times bound, are passed over.
    template <int Scale>
    [[gnu::always_inline]] static inline double run(const float (*h)[TapsPerPhase], float bound, float farBound,
                                                    const int16_t* samples, size_t count, float* x, size_t past,
                                                    size_t stride, double peak)
    {
        for (size_t from = 0; from < count; from += Chunk) {
            const size_t stretch = std::min<size_t>(Chunk, count - from);
            const float largestSample = toFloats(samples + from, stretch, x + from);
            peak = std::max(peak, double(largestSample));
            const float largest = std::max(largestSample, largestMagnitude(x + from - past, past));   // of the inputs
            if (largest * bound > peak)
                peak = std::max(peak, double(largestBetween<Scale>(h, x + from, stretch, stride, float(peak),
                                                                   largest * farBound)));
        }
        return peak;
    }
};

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
    std::vector<float> input;   // interleaved, as the samples come: past earlier ones first, MostLanes spare
    size_t count = 0;           // samples in input after the past ones
    double peak = 0;

    explicit TruePeak(int channelCount)
        : channels(size_t(channelCount)), past((TapsPerPhase - 1) * channels), input(past + MostLanes, 0.0f)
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
        input.resize(past + count + MostLanes);
        peak = onWidestVectors<Interpolation>(h, bound, farBound, samples, count, input.data() + past, past, channels, peak);
    }

    // The samples of the last add(), full scale at 1.
    const float* latest() const { return input.data() + past; }
};

void limitVectorInstructions(VectorInstructions widest) { vectorLimit = widest; }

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
