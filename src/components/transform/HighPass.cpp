// HighPass: a Butterworth high-pass filter.
//   freq   Hz, 100 to 44100 (default 8000): the corner (-3 dB); kept below half the sample rate
//   steep  1 to 100 (default 50): the slope, 12 dB per octave for each 12.5 (rounded up)
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
EffectInfo entries::highPass()
{
    return {"HighPass", "Butterworth high-pass: keeps what lies above the frequency", passParams(), false,
            [](const EffectSettings& s, const StreamFormat& f) {
                BiquadCascade cascade;
                for (double q : butterworthQs(sectionsForSteep(valueAt(s, 1))))
                    cascade.add(BiquadCoefficients::highPass(f.rate, valueAt(s, 0), q));
                return std::make_unique<FilterEffect>(std::move(cascade));
            }};
}
} // namespace tonvera::transform
