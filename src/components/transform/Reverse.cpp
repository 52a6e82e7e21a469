// Reverse: plays the selection backwards (its last frame first). No parameters. Reads the selection
// backwards block by block, so it needs no more memory than one block.
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
namespace {
class Reverse : public Effect {
    bool wantsMirror() const override { return true; }
    void process(Block& b, FrameSink& out) override { out.write(b.mirror, b.count); }
};
} // namespace

EffectInfo entries::reverse()
{
    return {"Reverse", "plays the selection backwards", {}, false,
            [](const EffectSettings&, const StreamFormat&) { return std::make_unique<Reverse>(); }};
}
} // namespace tonvera::transform
