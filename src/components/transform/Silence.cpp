// Silence: replaces the selection by digital silence of the same length. No parameters.
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <algorithm>

namespace tonvera::transform {
namespace {
class Silence : public InPlaceEffect {
    void apply(Block& b) override { std::fill(b.frames, b.frames + 2 * b.count, 0.0f); }
};
} // namespace

EffectInfo entries::silence()
{
    return {"Silence", "replaces the selection by silence", {}, false,
            [](const EffectSettings&, const StreamFormat&) { return std::make_unique<Silence>(); }};
}
} // namespace tonvera::transform
