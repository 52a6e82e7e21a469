// LowShelf: changes the level of everything below a frequency (cookbook shelf, slope 1).
//   freq  Hz, 100 to 44100 (default 8000): the shelf's midpoint (half the gain); kept below half the sample rate
//   gain  dB, -92 to 0 (default -40): the level change of the low frequencies
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {
QVector<ParamInfo> entries::shelfParams()
{
    return {{"freq", "Freq", "Hz", 100, 44100, 100, 8000, "the shelf's midpoint, kept below half the sample rate"},
            {"gain", "Gain", "dB", -92, 0, 5, -40, "the level change beyond the midpoint"}};
}

EffectInfo entries::lowShelf()
{
    return filterEntry("LowShelf", "changes the level below the frequency", shelfParams(), [](const EffectSettings& s, int rate) {
        BiquadCascade cascade;
        cascade.add(BiquadCoefficients::lowShelf(rate, valueAt(s, 0), valueAt(s, 1), 1.0));
        return cascade;
    });
}
} // namespace tonvera::transform
