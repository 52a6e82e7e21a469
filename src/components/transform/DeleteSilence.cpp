// DeleteSilence: removes every stretch in which both channels stay below a level for at least a time;
// shorter pauses stay as they are.
//   level  dB, -90 to 0 (default -16): a frame is silent while both its samples are below this (relative
//          to full scale)
//   time   ms, 0 to 1000 (default 300): the shortest silent stretch that is removed; 0 removes every silent frame
// One pass: a silent stretch is held (at most `time` of it) until it either ends, and is written, or
// reaches the time, and is dropped with the rest of it.
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <vector>

namespace tonvera::transform {
namespace {
class DeleteSilence : public Effect {
public:
    DeleteSilence(double db, double ms, int rate)
        : m_threshold(float(dbToFactor(db))), m_minimum(qint64(ms * rate / 1000.0))
    {
    }

private:
    void process(Block& b, FrameSink& out) override
    {
        m_out.clear();
        for (qint64 i = 0; i < b.count; ++i) {
            const float* f = b.frames + 2 * i;
            if (std::abs(f[0]) >= m_threshold || std::abs(f[1]) >= m_threshold) {
                if (!m_dropping)
                    m_out.insert(m_out.end(), m_held.begin(), m_held.end());
                m_held.clear();
                m_dropping = false;
                m_out.insert(m_out.end(), f, f + 2);
            } else if (!m_dropping) {
                m_held.insert(m_held.end(), f, f + 2);
                if (qint64(m_held.size() / 2) > m_minimum - 1) {   // long enough: removed
                    m_held.clear();
                    m_dropping = true;
                }
            }
        }
        out.write(m_out.data(), qint64(m_out.size() / 2));
    }
    void finish(FrameSink& out) override
    {
        if (!m_dropping)
            out.write(m_held.data(), qint64(m_held.size() / 2));
        m_held.clear();
    }

    float m_threshold;
    qint64 m_minimum;
    bool m_dropping = false;
    std::vector<float> m_held;   // the silent frames of a stretch not yet long enough to remove
    std::vector<float> m_out;
};
} // namespace

EffectInfo entries::deleteSilence()
{
    return {"DeleteSilence", "removes silent stretches",
            {{"level", "Level", "dB", -90, 0, 1, -16, "below this a frame is silent"},
             {"time", "Time", "ms", 0, 1000, 10, 300, "the shortest silent stretch that is removed"}},
            false, [](const EffectSettings& s, const StreamFormat& f) {
                return std::make_unique<DeleteSilence>(valueAt(s, 0), valueAt(s, 1), f.rate);
            }};
}
} // namespace tonvera::transform
