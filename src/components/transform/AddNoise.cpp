// AddNoise: adds white noise (evenly distributed, the same sequence at every run).
//   level  dB, -90 to 0 (default -50): the noise's peak relative to full scale
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <cstdint>

namespace tonvera::transform {
namespace {
class AddNoise : public InPlaceEffect {
public:
    explicit AddNoise(double db) : m_peak(float(dbToFactor(db))) {}

private:
    void apply(Block& b) override
    {
        constexpr float scale = 1.0f / 2147483648.0f;
        for (qint64 i = 0; i < 2 * b.count; ++i) {
            // xorshift32: a fast generator whose whole range is used.
            m_state ^= m_state << 13;
            m_state ^= m_state >> 17;
            m_state ^= m_state << 5;
            b.frames[i] += m_peak * float(int32_t(m_state)) * scale;
        }
    }
    float m_peak;
    uint32_t m_state = 0x9E3779B9u;
};
} // namespace

EffectInfo entries::addNoise()
{
    return {"AddNoise", "adds white noise",
            {{"level", "Level", "dB", -90, 0, 1, -50, "the noise's peak relative to full scale"}}, false,
            [](const EffectSettings& s, const StreamFormat&) { return std::make_unique<AddNoise>(valueAt(s, 0)); }};
}
} // namespace tonvera::transform
