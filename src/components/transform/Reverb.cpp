// Reverb: a room's reverberation added to the sound (Schroeder's design as Freeverb uses it: four damped
// feedback combs in parallel, then two all-pass filters; the right channel's combs slightly longer).
//   delay  ms, 10 to 1000 (default 200): the room's size; the combs are 0.19 to 0.25 times this long
//   depth  %, 0 to 100 (default 30): level of the reverberation added to the sound
//   decay  %, 0 to 100 (default 10): damping of the high frequencies at each reflection
//   rate   %, 1 to 100 (default 70): feedback of the combs; higher rings longer (kept below 98 %)
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <algorithm>
#include <array>

namespace tonvera::transform {
namespace {
class Reverb : public InPlaceEffect {
public:
    Reverb(double delayMs, double depth, double decay, double feedback, int rate)
        : m_wet(float(depth / 100)), m_damp(float(decay / 100 * 0.9)), m_feedback(float(std::min(0.98, feedback / 100)))
    {
        static constexpr double combShare[4] = {0.19, 0.21, 0.23, 0.25};
        static constexpr double allPassMs[2] = {5.0, 1.7};
        for (int ch = 0; ch < 2; ++ch) {
            const qint64 spread = ch ? 23 : 0;
            for (int c = 0; c < 4; ++c)
                m_comb[ch][c].buffer.assign(size_t(std::max<qint64>(1, qint64(delayMs * combShare[c] * rate / 1000) + spread)), 0.0f);
            for (int a = 0; a < 2; ++a)
                m_allPass[ch][a].buffer.assign(size_t(std::max<qint64>(1, qint64(allPassMs[a] * rate / 1000) + spread)), 0.0f);
        }
    }

private:
    struct Line {
        std::vector<float> buffer;
        size_t at = 0;
        float low = 0;   // the comb's damping filter state
    };

    void apply(Block& b) override
    {
        for (qint64 i = 0; i < b.count; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const float x = b.frames[2 * i + ch];
                float sum = 0;
                for (Line& c : m_comb[ch]) {
                    const float y = c.buffer[c.at];
                    c.low = y * (1 - m_damp) + c.low * m_damp;
                    c.buffer[c.at] = x + c.low * m_feedback;
                    if (++c.at == c.buffer.size())
                        c.at = 0;
                    sum += y;
                }
                sum *= 0.25f;
                for (Line& a : m_allPass[ch]) {
                    const float delayed = a.buffer[a.at];
                    a.buffer[a.at] = sum + delayed * 0.5f;
                    if (++a.at == a.buffer.size())
                        a.at = 0;
                    sum = delayed - sum;
                }
                b.frames[2 * i + ch] = x + m_wet * sum;
            }
        }
    }

    float m_wet, m_damp, m_feedback;
    std::array<Line, 4> m_comb[2];
    std::array<Line, 2> m_allPass[2];
};
} // namespace

EffectInfo entries::reverb()
{
    return {"Reverb", "adds a room's reverberation",
            {{"delay", "Delay", "ms", 10, 1000, 5, 200, "the room's size: the reflections come 0.19 to 0.25 times this apart"},
             {"depth", "Depth", "%", 0, 100, 1, 30, "level of the reverberation"},
             {"decay", "Decay", "%", 0, 100, 1, 10, "damping of the high frequencies at each reflection"},
             {"rate", "Rate", "%", 1, 100, 5, 70, "feedback of the reflections; higher rings longer"}},
            false, [](const EffectSettings& s, const StreamFormat& f) {
                return std::make_unique<Reverb>(valueAt(s, 0), valueAt(s, 1), valueAt(s, 2), valueAt(s, 3), f.rate);
            }};
}
} // namespace tonvera::transform
