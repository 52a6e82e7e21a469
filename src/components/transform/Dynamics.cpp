/*
 * Implements one gain law for both kinds. apply() follows each channel's mean square with a
 * one-pole smoother. Every 16 frames gainFor() turns that level into a gain, which is ramped
 * linearly from the previous gain so it never jumps. m_env and m_gain carry over between blocks.
 */
#include "components/transform/Dynamics.h"

#include <algorithm>

namespace tonvera::transform {

namespace {
constexpr qint64 GainInterval = 16;  // frames between two gain computations (linear in between)
}

// m_keep is how much of the level survives each frame: 150 ms at 44100 gives exp(-1000 / 6615000)
// ≈ 0.99985. rmsMs 0 gives 0, so the level is just each sample's square.
Dynamics::Dynamics(Kind kind, double thresholdDb, double ratePercent, double rmsMs, int rate)
    : m_kind(kind), m_threshold(thresholdDb), m_share(ratePercent / 100),
      m_keep(rmsMs > 0 ? std::exp(-1000.0 / (rmsMs * rate)) : 0.0)
{
}

QVector<ParamInfo> Dynamics::params()
{
    return {{"threshold", "Threshold", "dB", -96, 0, 1, -30, "level where the effect starts (RMS, relative to full scale)"},
            {"rate", "Rate", "%", 1, 100, 1, 50, "share of the distance from the threshold taken away"},
            {"rmstime", "RMSTime", "ms", 0, 1000, 10, 150, "time constant of the RMS level; 0 follows every sample"}};
}

double Dynamics::gainFor(double meanSquare) const
{
    // The 1e-20 keeps log10 finite on silence, where the level bottoms out at -200 dB.
    const double level = 10 * std::log10(meanSquare + 1e-20);
    double distance = m_kind == Compress ? level - m_threshold : m_threshold - level;
    if (distance <= 0)
        return 1;
    // Example: threshold -30, level -10 and share 0.5 give distance 20, a gain of -10 dB and a
    // factor ≈ 0.316.
    distance = std::min(distance, 120.0);
    return dbToFactor(-distance * m_share);
}

void Dynamics::apply(Block& b)
{
    for (qint64 start = 0; start < b.count; start += GainInterval) {
        const qint64 end = std::min(b.count, start + GainInterval);
        for (int ch = 0; ch < 2; ++ch) {
            double env = m_env[ch];
            for (qint64 i = start; i < end; ++i) {
                const double x = b.frames[2 * i + ch];
                env = m_keep * env + (1 - m_keep) * x * x;
            }
            m_env[ch] = env;
            const double from = m_gain[ch], to = gainFor(env);
            const double step = (to - from) / double(end - start);
            for (qint64 i = start; i < end; ++i)
                b.frames[2 * i + ch] *= float(from + step * double(i - start + 1));
            m_gain[ch] = to;
        }
    }
}

} // namespace tonvera::transform
