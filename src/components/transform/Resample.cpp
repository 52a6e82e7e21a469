// Resample: plays the selection faster or slower, pitch and tempo together, like a tape run at another
// speed (libsoxr, high quality). The output keeps the input's sample rate.
//   rate  %, 50 to 150 (default 120): the speed; 120 % plays 1.2 times as fast, so the selection lasts
//         1 / 1.2 as long and every frequency is 1.2 times as high
#include "components/transform/EffectEntries.h"

#include <soxr.h>
#include <vector>

namespace tonvera::transform {
namespace {
class Resample : public Effect {
public:
    explicit Resample(double percent)
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // The input is taken as recorded at speed times the rate and converted back to the rate.
        m_soxr = soxr_create(percent / 100.0, 1.0, 2, &m_error, &io, &quality, nullptr);
    }
    ~Resample() override { soxr_delete(m_soxr); }

private:
    void process(Block& b, FrameSink& out) override { run(b.frames, b.count, out); }
    void finish(FrameSink& out) override { run(nullptr, 0, out); }

    // Feeds count frames (null and 0: the end of the input) and writes what comes out.
    void run(const float* in, qint64 count, FrameSink& out)
    {
        if (!m_soxr || m_error)
            return;
        const size_t room = 8192;
        m_out.resize(room * 2);
        do {
            size_t used = 0, made = 0;
            m_error = soxr_process(m_soxr, in, size_t(count), &used, m_out.data(), room, &made);
            if (m_error)
                return;
            out.write(m_out.data(), qint64(made));
            if (in) {
                in += used * 2;
                count -= qint64(used);
            }
            if (!in && made == 0)
                return;
        } while (!in || count > 0);
    }

    soxr_t m_soxr = nullptr;
    soxr_error_t m_error = nullptr;
    std::vector<float> m_out;
};
} // namespace

EffectInfo entries::resample()
{
    return {"Resample", "plays faster or slower, pitch and tempo together",
            {{"rate", "Rate", "%", 50, 150, 5, 120, "the speed: 120 plays 1.2 times as fast and 1.2 times as high"}}, false,
            [](const EffectSettings& s, const StreamFormat&) { return std::make_unique<Resample>(valueAt(s, 0)); }};
}
} // namespace tonvera::transform
