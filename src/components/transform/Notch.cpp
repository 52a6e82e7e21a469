// Notch: removes a band around a frequency (cookbook notch).
//   freq   Hz, 100 to 44100 (default 8000): the notch's centre; kept below half the sample rate
//   steep  1 to 100 (default 50): the notch's Q is steep / 10 (at least 0.1); higher is narrower
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
EffectInfo entries::notch()
{
    return filterEntry("Notch", "removes a band around the frequency", passParams(), [](const EffectSettings& s, int rate) {
        BiquadCascade cascade;
        cascade.add(BiquadCoefficients::notch(rate, valueAt(s, 0), qForSteep(valueAt(s, 1))));
        return cascade;
    });
}
} // namespace tonvera::transform
