// MixArray: mixes the selection with its own time-reversed copy: frame i becomes
// streight% * frame i + reverse% * frame (length - 1 - i). What passes full scale is clipped.
//   streight  %, 0 to 100 (default 50): weight of the unchanged sound
//   reverse   %, 0 to 100 (default 50): weight of the reversed copy
// The reversed copy is read backwards block by block alongside, so no copy of the selection is kept.
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
namespace {
class MixArray : public Effect {
public:
    MixArray(double straight, double reversed) : m_straight(float(straight / 100)), m_reversed(float(reversed / 100)) {}

private:
    bool wantsMirror() const override { return true; }
    void process(Block& b, FrameSink& out) override
    {
        for (qint64 i = 0; i < 2 * b.count; ++i)
            b.frames[i] = m_straight * b.frames[i] + m_reversed * b.mirror[i];
        out.write(b.frames, b.count);
    }
    float m_straight, m_reversed;
};
} // namespace

EffectInfo entries::mixArray()
{
    return {"MixArray", "mixes the sound with its reversed copy",
            {{"streight", "Streight", "%", 0, 100, 1, 50, "weight of the unchanged sound"},
             {"reverse", "Reverse", "%", 0, 100, 1, 50, "weight of the reversed copy"}},
            false, [](const EffectSettings& s, const StreamFormat&) {
                return std::make_unique<MixArray>(valueAt(s, 0), valueAt(s, 1));
            }};
}
} // namespace tonvera::transform
