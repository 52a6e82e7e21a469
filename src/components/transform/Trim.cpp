// Trim, TrimLeft, TrimRight: cut the quiet start (TrimLeft), the quiet end (TrimRight) or both (Trim) of
// the selection: everything before the first and after the last frame that reaches a level, except a
// short margin that fades in (before) or out (after), so the sound neither clicks nor loses its attack.
//   level  dB, -90 to 0 (default -40): the first frame where either channel reaches this starts the sound
//   fade   ms, 0 to 1000 (default 300): the margin kept before and after the sound, faded
// A selection that never reaches the level is cut away whole. Two passes: the first finds the sound.
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <algorithm>

namespace tonvera::transform {
namespace {
class Trim : public Effect {
public:
    Trim(bool left, bool right, double db, double ms, const StreamFormat& f)
        : m_left(left), m_right(right), m_threshold(float(dbToFactor(db))),
          m_margin(qint64(ms * f.rate / 1000.0)), m_length(f.length)
    {
    }

private:
    int analysisPasses() const override { return 1; }
    void analyse(int, const float* f, qint64 count) override
    {
        for (qint64 i = 0; i < count; ++i) {
            if (std::abs(f[2 * i]) >= m_threshold || std::abs(f[2 * i + 1]) >= m_threshold) {
                if (m_first < 0)
                    m_first = m_seen + i;
                m_last = m_seen + i;
            }
        }
        m_seen += count;
    }

    void process(Block& b, FrameSink& out) override
    {
        const bool sound = m_first >= 0;
        const qint64 keepFrom = !m_left ? 0 : sound ? std::max<qint64>(0, m_first - m_margin) : m_length;
        const qint64 keepTo = !m_right ? m_length : sound ? std::min(m_length, m_last + 1 + m_margin) : 0;
        const qint64 from = std::max(keepFrom, b.position), to = std::min(keepTo, b.position + b.count);
        if (from >= to)
            return;
        for (qint64 p = from; p < to; ++p) {
            double g = 1;
            if (m_left && p < m_first)
                g = double(p - keepFrom + 1) / double(m_first - keepFrom + 1);
            else if (m_right && p > m_last)
                g = double(keepTo - p) / double(keepTo - m_last);
            float* f = b.frames + 2 * (p - b.position);
            f[0] *= float(g);
            f[1] *= float(g);
        }
        out.write(b.frames + 2 * (from - b.position), to - from);
    }

    bool m_left, m_right;
    float m_threshold;
    qint64 m_margin, m_length;
    qint64 m_first = -1, m_last = -1, m_seen = 0;
};

EffectInfo trimEntry(const char* name, const char* summary, bool left, bool right)
{
    return {name, summary, entries::trimParams(), false, [left, right](const EffectSettings& s, const StreamFormat& f) {
                return std::make_unique<Trim>(left, right, valueAt(s, 0), valueAt(s, 1), f);
            }};
}
} // namespace

QVector<ParamInfo> entries::trimParams()
{
    return {{"level", "Level", "dB", -90, 0, 1, -40, "where the sound starts and ends"},
            {"fade", "Fade", "ms", 0, 1000, 10, 300, "the margin kept before and after the sound, faded"}};
}

EffectInfo entries::trim() { return trimEntry("Trim", "cuts the quiet start and end", true, true); }
EffectInfo entries::trimLeft() { return trimEntry("TrimLeft", "cuts the quiet start", true, false); }
EffectInfo entries::trimRight() { return trimEntry("TrimRight", "cuts the quiet end", false, true); }

} // namespace tonvera::transform
