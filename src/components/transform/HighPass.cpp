// HighPass: a Butterworth high-pass filter.
//   freq   Hz, 100 to 44100 (default 8000): the corner (-3 dB); kept below half the sample rate
//   steep  1 to 100 (default 50): the slope, 12 dB per octave for each 12.5 (rounded up)
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
EffectInfo entries::highPass()
{
    return filterEntry("HighPass", "Butterworth high-pass: keeps what lies above the frequency", passParams(), [](const EffectSettings& s, int rate) {
        BiquadCascade cascade;
        for (double q : butterworthQs(sectionsForSteep(valueAt(s, 1))))
            cascade.add(BiquadCoefficients::highPass(rate, valueAt(s, 0), q));
        return cascade;
    });
}
} // namespace tonvera::transform
