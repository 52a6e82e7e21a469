// Invert: turns the waveform upside down (every sample negated). No parameters.
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
namespace {
class Invert : public InPlaceEffect {
    void apply(Block& b) override
    {
        for (qint64 i = 0; i < 2 * b.count; ++i)
            b.frames[i] = -b.frames[i];
    }
};
} // namespace

EffectInfo entries::invert()
{
    return {"Invert", "turns the waveform upside down", {}, false,
            [](const EffectSettings&, const StreamFormat&) { return std::make_unique<Invert>(); }};
}
} // namespace tonvera::transform
