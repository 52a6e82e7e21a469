// HighShelf: changes the level of everything above a frequency (cookbook shelf, slope 1).
//   freq  Hz, 100 to 44100 (default 8000): the shelf's midpoint (half the gain); kept below half the sample rate
//   gain  dB, -92 to 0 (default -40): the level change of the high frequencies
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
EffectInfo entries::highShelf()
{
    return filterEntry("HighShelf", "changes the level above the frequency", shelfParams(), [](const EffectSettings& s, int rate) {
        BiquadCascade cascade;
        cascade.add(BiquadCoefficients::highShelf(rate, valueAt(s, 0), valueAt(s, 1), 1.0));
        return cascade;
    });
}
} // namespace tonvera::transform
