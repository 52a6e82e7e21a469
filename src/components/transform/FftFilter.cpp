// FFTFilter: applies a frequency curve drawn on the workbench's curve display: a linear-phase FIR filter
// of 4097 taps designed from the curve (frequency sampling with a Blackman window), run by FFTW
// overlap-add in frames of 16384. The filter's delay is taken out, so the selection keeps its length
// and its timing.
//   curve  points of frequency (Hz) and level (dB); the level between two points is the straight
//          line between them, and beyond the first and last point their level holds
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <fftw3.h>
#include <mutex>

#include <algorithm>
#include <vector>

namespace tonvera::transform {
namespace {

constexpr int FftSize = 16384;
constexpr int Taps = 4097;
constexpr int Hop = FftSize - Taps + 1;      // new frames per FFT frame
constexpr int Latency = (Taps - 1) / 2;       // frames by which the filter delays the sound

double levelAt(const QVector<CurvePoint>& curve, double hz)
{
    if (curve.isEmpty())
        return 0;
    if (hz <= curve.front().hz)
        return curve.front().db;
    for (int i = 1; i < curve.size(); ++i) {
        if (hz <= curve[i].hz) {
            const CurvePoint& a = curve[i - 1];
            const CurvePoint& b = curve[i];
            return b.hz > a.hz ? a.db + (b.db - a.db) * (hz - a.hz) / (b.hz - a.hz) : b.db;
        }
    }
    return curve.back().db;
}

class FftFilter : public Effect {
public:
    FftFilter(QVector<CurvePoint> curve, int rate)
        : m_time(fftwf_alloc_real(FftSize)), m_spectrum(fftwf_alloc_complex(FftSize / 2 + 1)),
          m_kernel(FftSize / 2 + 1), m_input(size_t(Hop) * 2, 0.0f), m_overlap(2, std::vector<float>(FftSize - Hop, 0.0f)),
          m_output(size_t(Hop) * 2, 0.0f)
    {
        // FFTW's planner is shared by the process: filters plan on workers, the visualisation on the window.
        static std::once_flag threadSafe;
        std::call_once(threadSafe, fftwf_make_planner_thread_safe);
        m_forward = fftwf_plan_dft_r2c_1d(FftSize, m_time, m_spectrum, FFTW_ESTIMATE);
        m_backward = fftwf_plan_dft_c2r_1d(FftSize, m_spectrum, m_time, FFTW_ESTIMATE);
        std::sort(curve.begin(), curve.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.hz < b.hz; });
        design(curve, rate);
    }
    ~FftFilter() override
    {
        fftwf_destroy_plan(m_forward);
        fftwf_destroy_plan(m_backward);
        fftwf_free(m_time);
        fftwf_free(m_spectrum);
    }

private:
    // The kernel's spectrum, scaled by 1 / FftSize for the unnormalised inverse transform.
    void design(const QVector<CurvePoint>& curve, int rate)
    {
        for (int k = 0; k <= FftSize / 2; ++k) {
            m_spectrum[k][0] = float(dbToFactor(levelAt(curve, double(k) * rate / FftSize)));
            m_spectrum[k][1] = 0;
        }
        fftwf_execute(m_backward);   // a zero-phase impulse response, centred on 0
        std::vector<float> taps(FftSize, 0.0f);
        for (int m = 0; m < Taps; ++m) {
            const int n = (m - Latency + FftSize) % FftSize;
            const double x = 2 * Pi * m / (Taps - 1);
            const double blackman = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
            taps[size_t(m)] = float(m_time[n] / FftSize * blackman);
        }
        std::copy(taps.begin(), taps.end(), m_time);
        fftwf_execute(m_forward);
        for (int k = 0; k <= FftSize / 2; ++k)
            m_kernel[size_t(k)] = {m_spectrum[k][0] / FftSize, m_spectrum[k][1] / FftSize};
    }

    void process(Block& b, FrameSink& out) override
    {
        m_received += b.count;
        for (qint64 i = 0; i < b.count;) {
            const qint64 take = std::min<qint64>(Hop - m_filled, b.count - i);
            std::copy(b.frames + 2 * i, b.frames + 2 * (i + take), m_input.begin() + 2 * m_filled);
            m_filled += int(take);
            i += take;
            if (m_filled == Hop)
                convolve(out);
        }
    }

    void finish(FrameSink& out) override
    {
        while (m_sent < m_received)
            convolve(out);   // zeros follow the input until the delayed sound is all out
    }

    // Filters the frames in hand (zeros after them) and writes the frames that are due.
    void convolve(FrameSink& out)
    {
        std::fill(m_input.begin() + 2 * m_filled, m_input.end(), 0.0f);
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < Hop; ++i)
                m_time[i] = m_input[size_t(2 * i + ch)];
            std::fill(m_time + Hop, m_time + FftSize, 0.0f);
            fftwf_execute(m_forward);
            for (int k = 0; k <= FftSize / 2; ++k) {
                const float re = m_spectrum[k][0], im = m_spectrum[k][1];
                const auto& h = m_kernel[size_t(k)];
                m_spectrum[k][0] = re * h.first - im * h.second;
                m_spectrum[k][1] = re * h.second + im * h.first;
            }
            fftwf_execute(m_backward);
            std::vector<float>& overlap = m_overlap[size_t(ch)];
            for (int i = 0; i < Hop; ++i)
                m_output[size_t(2 * i + ch)] = m_time[i] + (i < int(overlap.size()) ? overlap[size_t(i)] : 0.0f);
            // What reaches past this hop waits for the next ones.
            for (size_t i = 0; i < overlap.size(); ++i)
                overlap[i] = m_time[Hop + i] + (Hop + i < overlap.size() ? overlap[Hop + i] : 0.0f);
        }
        m_filled = 0;
        m_produced += Hop;
        // The first Latency frames out are the filter's delay, not sound.
        const qint64 skip = std::max<qint64>(0, Latency - (m_produced - Hop));
        const qint64 available = std::min<qint64>(Hop - skip, m_received - m_sent);
        if (available > 0) {
            out.write(m_output.data() + 2 * skip, available);
            m_sent += available;
        }
    }

    fftwf_plan m_forward = nullptr, m_backward = nullptr;
    float* m_time;
    fftwf_complex* m_spectrum;
    std::vector<std::pair<float, float>> m_kernel;
    std::vector<float> m_input;                    // Hop interleaved stereo frames being filled
    std::vector<std::vector<float>> m_overlap;     // per channel: the tail of earlier frames
    std::vector<float> m_output;
    int m_filled = 0;
    qint64 m_received = 0, m_produced = 0, m_sent = 0;
};
} // namespace

EffectInfo entries::fftFilter()
{
    return {"FFTFilter", "applies a drawn frequency curve (points of Hz and dB)", {}, true,
            [](const EffectSettings& s, const StreamFormat& f) { return std::make_unique<FftFilter>(s.curve, f.rate); }};
}
} // namespace tonvera::transform
