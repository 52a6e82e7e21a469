// Phaser: the sound mixed with a copy through a short delay that sweeps up and down (as SoX's phaser),
// with feedback; the right channel sweeps half as fast, so the channels drift apart. Takes Delay's values:
//   delay  10 to 1000 (default 120): the sweep's period in units of 10 ms (120 = one sweep in 1.2 s);
//          the delay sweeps between 0 and 4 ms
//   depth  %, 0 to 100 (default 30): level of the delayed copy
//   decay  %, 1 to 100 (default 10): feedback of the delayed copy into the delay (kept below 99 %)
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <algorithm>

namespace tonvera::transform {
EffectInfo entries::phaser()
{
    QVector<ParamInfo> params = delayParams();
    params[0].unit = QStringLiteral("10 ms");
    params[0].meaning = QStringLiteral("the sweep's period in units of 10 ms (the right channel's is twice as long)");
    params[1].meaning = QStringLiteral("level of the swept copy");
    params[2].meaning = QStringLiteral("feedback of the swept copy");
    return {"Phaser", "the sound mixed with a copy through a sweeping short delay", params, false,
            [](const EffectSettings& s, const StreamFormat& f) {
                FeedbackDelaySettings d;
                d.sweepMs = 4;
                d.sweepHz = 100.0 / std::max(1.0, valueAt(s, 0));
                d.rightSweepFactor = 0.5;
                d.wet = valueAt(s, 1) / 100;
                d.feedback = std::min(0.99, valueAt(s, 2) / 100);
                return std::make_unique<FeedbackDelay>(d, f.rate);
            }};
}
} // namespace tonvera::transform
