// MixStereoChannels: new channels from weighted sums of the old ones:
//   new left = left% * left + right% * right,  new right = left% * left + right% * right
// (the workbench gives both channels the same weights, so 50 % and 50 % make a mono mix). Clipped at full scale.
//   left   %, 0 to 100 (default 50): weight of the left channel
//   right  %, 0 to 100 (default 50): weight of the right channel
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
namespace {
class MixStereoChannels : public InPlaceEffect {
public:
    MixStereoChannels(double left, double right) : m_left(float(left / 100)), m_right(float(right / 100)) {}

private:
    void apply(Block& b) override
    {
        for (qint64 i = 0; i < b.count; ++i) {
            const float mixed = m_left * b.frames[2 * i] + m_right * b.frames[2 * i + 1];
            b.frames[2 * i] = mixed;
            b.frames[2 * i + 1] = mixed;
        }
    }
    float m_left, m_right;
};
} // namespace

EffectInfo entries::mixStereoChannels()
{
    return {"MixStereoChannels", "mixes the two channels into both",
            {{"left", "Left", "%", 0, 100, 1, 50, "weight of the left channel"},
             {"right", "Right", "%", 0, 100, 1, 50, "weight of the right channel"}},
            false, [](const EffectSettings& s, const StreamFormat&) {
                return std::make_unique<MixStereoChannels>(valueAt(s, 0), valueAt(s, 1));
            }};
}
} // namespace tonvera::transform
