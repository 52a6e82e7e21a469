// Expander: lowers the volume further below a threshold, so quiet parts get quieter (parameters in Dynamics.h).
#include "components/transform/Dynamics.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
EffectInfo entries::expander()
{
    return {"Expander", "makes what lies below a threshold quieter still", Dynamics::params(), false,
            [](const EffectSettings& s, const StreamFormat& f) {
                return std::make_unique<Dynamics>(Dynamics::Expand, valueAt(s, 0), valueAt(s, 1), valueAt(s, 2), f.rate);
            }};
}
} // namespace tonvera::transform
