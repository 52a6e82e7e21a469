// Vibrato: a periodic swell of the volume (an amplitude vibrato, like SoX's tremolo), the right channel
// half a period behind the left, so the sound swings between the speakers.
//   freq   Hz, 1 to 20 (default 4): swells per second
//   depth  %, 1 to 100 (default 50): how far the volume dips; the gain moves between 1 - depth and 1
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
namespace {
class Vibrato : public InPlaceEffect {
public:
    Vibrato(double hz, double depth, int rate) : m_omega(2 * Pi * hz / rate), m_depth(depth / 100) {}

private:
    void apply(Block& b) override
    {
        for (qint64 i = 0; i < b.count; ++i) {
            const double s = std::sin(m_omega * double(b.position + i));
            b.frames[2 * i] *= float(1 - m_depth * (1 + s) / 2);      // phase 0
            b.frames[2 * i + 1] *= float(1 - m_depth * (1 - s) / 2);  // phase 180 degrees
        }
    }
    double m_omega, m_depth;
};
} // namespace

EffectInfo entries::vibrato()
{
    return {"Vibrato", "a periodic swell of the volume, the channels in opposite phase",
            {{"freq", "Freq", "Hz", 1, 20, 1, 4, "swells per second"},
             {"depth", "Depth", "%", 1, 100, 1, 50, "how far the volume dips at each swell"}},
            false, [](const EffectSettings& s, const StreamFormat& f) {
                return std::make_unique<Vibrato>(valueAt(s, 0), valueAt(s, 1), f.rate);
            }};
}
} // namespace tonvera::transform
