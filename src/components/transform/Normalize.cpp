// Normalize: scales each channel so that its highest peak in the selection reaches a level.
//   level  %, 0 to 100 (default 100): the target peak in percent of full scale (100 % = 32767).
// Two passes: the first finds each channel's peak, the second scales. A silent channel stays silent.
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <algorithm>

namespace tonvera::transform {
namespace {
class Normalize : public InPlaceEffect {
public:
    explicit Normalize(double percent) : m_target(float(percent / 100.0 * 32767.0 / 32768.0)) {}

private:
    int analysisPasses() const override { return 1; }
    void analyse(int, const float* f, qint64 count) override
    {
        for (qint64 i = 0; i < count; ++i) {
            m_peak[0] = std::max(m_peak[0], std::abs(f[2 * i]));
            m_peak[1] = std::max(m_peak[1], std::abs(f[2 * i + 1]));
        }
    }
    void apply(Block& b) override
    {
        const float gain[2] = {m_peak[0] > 0 ? m_target / m_peak[0] : 1.0f, m_peak[1] > 0 ? m_target / m_peak[1] : 1.0f};
        for (qint64 i = 0; i < 2 * b.count; ++i)
            b.frames[i] *= gain[i & 1];
    }
    float m_target;
    float m_peak[2] = {0, 0};
};
} // namespace

EffectInfo entries::normalize()
{
    return {"Normalize", "scales each channel so that its peak reaches a level",
            {{"level", "Level", "%", 0, 100, 5, 100, "the peak to reach, in percent of full scale"}}, false,
            [](const EffectSettings& s, const StreamFormat&) { return std::make_unique<Normalize>(valueAt(s, 0)); }};
}
} // namespace tonvera::transform
