// Amplify: multiplies every sample by the factor of a gain.
//   gain  dB, -15 to 15 (default -5): 10^(gain / 20) times the amplitude; what exceeds full scale is clipped.
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
namespace {
class Amplify : public InPlaceEffect {
public:
    explicit Amplify(double db) : m_factor(float(dbToFactor(db))) {}

private:
    void apply(Block& b) override
    {
        for (qint64 i = 0; i < 2 * b.count; ++i)
            b.frames[i] *= m_factor;
    }
    float m_factor;
};
} // namespace

EffectInfo entries::amplify()
{
    return {"Amplify", "changes the volume by a gain",
            {{"gain", "Gain", "dB", -15, 15, 1, -5, "gain; 6 dB doubles the amplitude, what passes full scale is clipped"}}, false,
            [](const EffectSettings& s, const StreamFormat&) { return std::make_unique<Amplify>(valueAt(s, 0)); }};
}
} // namespace tonvera::transform
