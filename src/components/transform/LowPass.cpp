// LowPass: a Butterworth low-pass filter.
//   freq   Hz, 100 to 44100 (default 8000): the corner (-3 dB); kept below half the sample rate
//   steep  1 to 100 (default 50): the slope, 12 dB per octave for each 12.5 (rounded up): 50 gives 48 dB/octave
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
QVector<ParamInfo> entries::passParams()
{
    return {{"freq", "Freq", "Hz", 100, 44100, 100, 8000, "the filter's frequency, kept below half the sample rate"},
            {"steep", "Steep", "", 1, 100, 5, 50, "steepness: low/high pass 12 dB per octave per 12.5; band and notch Q = steep / 10"}};
}

EffectInfo entries::lowPass()
{
    return filterEntry("LowPass", "Butterworth low-pass: keeps what lies below the frequency", passParams(), [](const EffectSettings& s, int rate) {
        BiquadCascade cascade;
        for (double q : butterworthQs(sectionsForSteep(valueAt(s, 1))))
            cascade.add(BiquadCoefficients::lowPass(rate, valueAt(s, 0), q));
        return cascade;
    });
}
} // namespace tonvera::transform
