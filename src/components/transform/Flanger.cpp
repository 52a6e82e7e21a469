// Flanger: the sound mixed with a copy through a very short delay that sweeps slowly, with feedback;
// the right channel sweeps in opposite phase.
//   delayrate  0 to 100 (default 10): the shortest delay, in tenths of a millisecond
//   depth      %, 0 to 100 (default 30): level of the delayed copy
//   decay      %, 0 to 100 (default 10): feedback of the delayed copy into the delay (kept below 99 %)
//   swdepth    0 to 100 (default 50): how far the delay sweeps beyond the shortest, in tenths of a millisecond
//   swrate     0 to 100 (default 5): sweeps per second, in tenths of a hertz
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <algorithm>

namespace tonvera::transform {
EffectInfo entries::flanger()
{
    return {"Flanger", "the sound mixed with a copy through a slowly sweeping very short delay",
            {{"delayrate", "DelayRate", "0.1 ms", 0, 100, 1, 10, "the shortest delay, in tenths of a millisecond"},
             {"depth", "Depth", "%", 0, 100, 1, 30, "level of the delayed copy"},
             {"decay", "Decay", "%", 0, 100, 1, 10, "feedback of the delayed copy"},
             {"swdepth", "SwDepth", "0.1 ms", 0, 100, 1, 50, "how far the delay sweeps, in tenths of a millisecond"},
             {"swrate", "SwRate", "0.1 Hz", 0, 100, 1, 5, "sweeps per second, in tenths of a hertz"}},
            false, [](const EffectSettings& s, const StreamFormat& f) {
                FeedbackDelaySettings d;
                d.baseMs = valueAt(s, 0) / 10;
                d.wet = valueAt(s, 1) / 100;
                d.feedback = std::min(0.99, valueAt(s, 2) / 100);
                d.sweepMs = valueAt(s, 3) / 10;
                d.sweepHz = valueAt(s, 4) / 10;
                d.rightPhase = Pi;
                return std::make_unique<FeedbackDelay>(d, f.rate);
            }};
}
} // namespace tonvera::transform
