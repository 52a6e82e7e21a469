// Compressor: lowers the volume above a threshold (parameters in Dynamics.h).
#include "components/transform/Dynamics.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
EffectInfo entries::compressor()
{
    return {"Compressor", "lowers the volume above a threshold", Dynamics::params(), false,
            [](const EffectSettings& s, const StreamFormat& f) {
                return std::make_unique<Dynamics>(Dynamics::Compress, valueAt(s, 0), valueAt(s, 1), valueAt(s, 2), f.rate);
            }};
}
} // namespace tonvera::transform
