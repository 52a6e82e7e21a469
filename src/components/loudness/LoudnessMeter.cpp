#include "components/loudness/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace tonvera::loudness {

struct Meter::State {
    ebur128_state* st = nullptr;
    ~State()
    {
        if (st)
            ebur128_destroy(&st);
    }
};

// Phase 0 of the interpolator is the sample itself (the windowed sinc is 1 at its centre and 0 at every
// other fourth tap), so only phases 1 to 3 are computed, and only for stretches whose largest sample,
// times the most an interpolated value can exceed it, could pass the peak found so far. The stretch's
// outputs are computed tap by tap over the whole stretch, a loop the compiler turns into vector code.
struct Meter::TruePeak {
    static constexpr int Phases = 4, Taps = 49, TapsPerPhase = (Taps + Phases - 1) / Phases, Chunk = 256;
    static constexpr int Past = TapsPerPhase - 1;
    float h[Phases][TapsPerPhase] = {};
    float bound = 0;   // the most any output can exceed the largest input it is made of
    int channels;
    std::vector<std::vector<float>> history;   // per channel, the last Past inputs
    std::vector<float> input;
    double peak = 0;

    explicit TruePeak(int channelCount)
        : channels(channelCount), history(size_t(channelCount), std::vector<float>(Past, 0.0f))
    {
        // A Hann-windowed sinc at a quarter of the oversampled rate, split into its four phases.
        for (int j = 0; j < Taps; ++j) {
            const double m = j - (Taps - 1) / 2.0, x = M_PI * m / Phases;
            const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
            h[j % Phases][j / Phases] = float(sinc * 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (Taps - 1))));
        }
        for (const auto& phase : h) {
            float sum = 0;
            for (float c : phase)
                sum += std::abs(c);
            bound = std::max(bound, sum);
        }
    }

    void add(const int16_t* samples, size_t frames)
    {
        input.resize(Past + frames);
        for (int c = 0; c < channels; ++c) {
            std::vector<float>& past = history[size_t(c)];
            std::copy(past.begin(), past.end(), input.begin());
            float* x = input.data() + Past;
            int largestSample = 0;
            for (size_t f = 0; f < frames; ++f) {
                const int v = samples[f * size_t(channels) + size_t(c)];
                largestSample = std::max(largestSample, std::abs(v));
                x[f] = float(v) * (1.0f / 32768.0f);
            }
            peak = std::max(peak, largestSample / 32768.0);
            if (largestSample / 32768.0 * bound > peak)
                interpolate(frames);
            std::copy(input.end() - Past, input.end(), past.begin());
        }
    }

    // The interpolated values between the samples of input (Past earlier ones first).
    void interpolate(size_t frames)
    {
        const float* x = input.data() + Past;
        for (size_t from = 0; from < frames; from += Chunk) {
            const size_t count = std::min<size_t>(Chunk, frames - from);
            float largest = 0;   // of the inputs the stretch's outputs are made of
            for (size_t n = from; n < from + count + Past; ++n)
                largest = std::max(largest, std::abs(input[n]));
            if (largest * bound <= peak)
                continue;   // no output of this stretch can exceed the peak found
            float top = 0;
            for (int p = 1; p < Phases; ++p) {
                float y[Chunk] = {};
                for (int k = 0; k < TapsPerPhase; ++k) {
                    const float tap = h[p][k];
                    const float* in = x + from - size_t(k);
                    for (size_t i = 0; i < count; ++i)
                        y[i] += tap * in[i];
                }
                for (size_t i = 0; i < count; ++i)
                    top = std::max(top, std::abs(y[i]));
            }
            peak = std::max(peak, double(top));
        }
    }
};

double Measurement::truePeakDb() const { return truePeak > 0 ? 20.0 * std::log10(truePeak) : -HUGE_VAL; }

Meter::Meter(int rate, int channels, bool withRange)
{
    if (rate <= 0 || channels <= 0)
        return;
    ebur128_state* st = ebur128_init(unsigned(channels), unsigned(rate),
                                     withRange ? EBUR128_MODE_I | EBUR128_MODE_LRA : EBUR128_MODE_I);
    if (!st)
        return;
    m_withRange = withRange;
    m_state = std::make_unique<State>();
    m_state->st = st;
    m_truePeak = std::make_unique<TruePeak>(channels);
}

Meter::~Meter() = default;

void Meter::add(const int16_t* samples, size_t frames)
{
    if (m_state && frames > 0 && ebur128_add_frames_short(m_state->st, samples, frames) == EBUR128_SUCCESS) {
        m_truePeak->add(samples, frames);
        m_frames += qint64(frames);
    }
}

Measurement Meter::measurement() const { return together({this}); }

Measurement Meter::together(const std::vector<const Meter*>& meters)
{
    std::vector<ebur128_state*> states;
    Measurement m;
    for (const Meter* meter : meters)
        if (meter && meter->m_state) {
            states.push_back(meter->m_state->st);
            m.truePeak = std::max(m.truePeak, meter->m_truePeak->peak);
        }
    if (states.empty()) {
        m.integrated = -HUGE_VAL;
        return m;
    }
    if (ebur128_loudness_global_multiple(states.data(), states.size(), &m.integrated) != EBUR128_SUCCESS)
        m.integrated = -HUGE_VAL;
    if (std::all_of(meters.begin(), meters.end(), [](const Meter* meter) { return !meter || meter->m_withRange; })
        && ebur128_loudness_range_multiple(states.data(), states.size(), &m.range) != EBUR128_SUCCESS)
        m.range = 0.0;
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
