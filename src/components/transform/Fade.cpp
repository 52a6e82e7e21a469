// Fade: a straight-line volume ramp across the selection.
//   left   %, 0 to 100 (default 0): the volume at the selection's first frame
//   right  %, 0 to 100 (default 100): the volume at its last frame
// Frames between get the linear interpolation of the two (0 % silence, 100 % unchanged).
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
namespace {
class Fade : public InPlaceEffect {
public:
    Fade(double left, double right, qint64 length)
        : m_start(left / 100), m_slope(length > 1 ? (right - left) / 100 / double(length - 1) : 0)
    {
    }

private:
    void apply(Block& b) override
    {
        for (qint64 i = 0; i < b.count; ++i) {
            const float g = float(m_start + m_slope * double(b.position + i));
            b.frames[2 * i] *= g;
            b.frames[2 * i + 1] *= g;
        }
    }
    double m_start, m_slope;
};
} // namespace

EffectInfo entries::fade()
{
    return {"Fade", "a straight volume ramp from one level to another",
            {{"left", "Left", "%", 0, 100, 1, 0, "volume at the start of the selection"},
             {"right", "Right", "%", 0, 100, 1, 100, "volume at the end of the selection"}},
            false, [](const EffectSettings& s, const StreamFormat& f) {
                return std::make_unique<Fade>(valueAt(s, 0), valueAt(s, 1), f.length);
            }};
}
} // namespace tonvera::transform
