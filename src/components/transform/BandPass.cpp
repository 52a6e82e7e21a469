// BandPass: keeps a band around a frequency (cookbook band-pass, 0 dB at the centre).
//   freq   Hz, 100 to 44100 (default 8000): the band's centre; kept below half the sample rate
//   steep  1 to 100 (default 50): the band's Q is steep / 10 (at least 0.1): 50 gives a band a fifth of the centre wide
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
EffectInfo entries::bandPass()
{
    return filterEntry("BandPass", "keeps a band around the frequency", passParams(), [](const EffectSettings& s, int rate) {
        BiquadCascade cascade;
        cascade.add(BiquadCoefficients::bandPass(rate, valueAt(s, 0), qForSteep(valueAt(s, 1))));
        return cascade;
    });
}
} // namespace tonvera::transform
