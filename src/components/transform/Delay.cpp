// Delay: an echo that repeats and dies away.
//   delay  ms, 10 to 1000 (default 120): time between the sound and its echo, and between echoes
//   depth  %, 0 to 100 (default 30): level of the first echo relative to the sound
//   decay  %, 1 to 100 (default 10): level of each further echo relative to the one before (kept below 99 %)
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <algorithm>

namespace tonvera::transform {
QVector<ParamInfo> entries::delayParams()
{
    return {{"delay", "Delay", "ms", 10, 1000, 5, 120, "time between the sound and its echo"},
            {"depth", "Depth", "%", 0, 100, 1, 30, "level of the first echo"},
            {"decay", "Decay", "%", 1, 100, 1, 10, "level of each further echo relative to the one before"}};
}

EffectInfo entries::delay()
{
    return {"Delay", "an echo that repeats and dies away", delayParams(), false,
            [](const EffectSettings& s, const StreamFormat& f) {
                FeedbackDelaySettings d;
                d.baseMs = valueAt(s, 0);
                d.wet = valueAt(s, 1) / 100;
                d.feedback = std::min(0.99, valueAt(s, 2) / 100);
                return std::make_unique<FeedbackDelay>(d, f.rate);
            }};
}
} // namespace tonvera::transform
