// Envelope: shapes the volume across the selection by an envelope of evenly spaced gains, linearly
// interpolated; the workbench's envelope is a half sine of 1000 points, sin(pi * i / 1000), which swells
// from silence to full volume in the middle and back. No parameters.
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

#include <vector>

namespace tonvera::transform {
namespace {
class Envelope : public InPlaceEffect {
public:
    Envelope(std::vector<double> gains, qint64 length) : m_gains(std::move(gains)), m_length(length) {}

private:
    void apply(Block& b) override
    {
        const double last = double(m_gains.size() - 1);
        const double perFrame = m_length > 1 ? last / double(m_length - 1) : 0;
        for (qint64 i = 0; i < b.count; ++i) {
            const double x = perFrame * double(b.position + i);
            const size_t k = std::min(size_t(x), m_gains.size() - 1);
            const double next = k + 1 < m_gains.size() ? m_gains[k + 1] : m_gains[k];
            const float g = float(m_gains[k] + (next - m_gains[k]) * (x - double(k)));
            b.frames[2 * i] *= g;
            b.frames[2 * i + 1] *= g;
        }
    }
    std::vector<double> m_gains;
    qint64 m_length;
};

std::vector<double> halfSine()
{
    std::vector<double> gains(1000);
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = std::sin(Pi * double(i) / 1000.0);
    return gains;
}
} // namespace

EffectInfo entries::envelope()
{
    return {"Envelope", "swells from silence to full volume in the middle and back (a half sine)", {}, false,
            [](const EffectSettings&, const StreamFormat& f) { return std::make_unique<Envelope>(halfSine(), f.length); }};
}
} // namespace tonvera::transform
