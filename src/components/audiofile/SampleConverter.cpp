// Channel mapping (any count to mono, mono to stereo) and rate conversion through libsoxr.
#include "components/audiofile/AudioBackends.h"

#include <soxr.h>

namespace tonvera::audiofile {

// A libsoxr resampler is made only when the rates differ. It is sized for the target channel count
// because mixing runs before resampling. On error m_soxr stays null, and resample() then produces
// nothing.
SampleConverter::SampleConverter(StreamFormat from, StreamFormat to) : m_from(from), m_to(to)
{
    if (from.rate != to.rate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        m_soxr = soxr_create(from.rate, to.rate, unsigned(to.channels), &error, &io, &quality, nullptr);
        if (error)
            m_soxr = nullptr;
    }
}

SampleConverter::~SampleConverter()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

void SampleConverter::convert(const qint16* input, qint64 frames, std::vector<qint16>& out)
{
    out.clear();
    const bool resampling = m_from.rate != m_to.rate;
    if (m_from.channels == m_to.channels) {
        resample(input, frames, out);  // only a rate differs: a converter is made for a difference
        return;
    }
    // Mixed straight into out when that is all there is to do.
    std::vector<qint16>& mixed = resampling ? m_mixed : out;
    mixed.resize(size_t(frames * m_to.channels));
    if (m_to.channels == 1) {
        const int from = m_from.channels;
        for (qint64 i = 0; i < frames; ++i) {
            int sum = 0;
            for (int c = 0; c < from; ++c)
                sum += input[i * from + c];
            // Channels are averaged with truncation toward zero: 30000 and 20000 give 25000, and
            // -3 and 0 give -1.
            mixed[size_t(i)] = qint16(sum / from);
        }
    } else {
        // Any target other than mono is treated as mono-to-stereo, with each input sample copied
        // to both sides.
        for (qint64 i = 0; i < frames; ++i)
            mixed[size_t(2 * i)] = mixed[size_t(2 * i + 1)] = input[i];
    }
    if (resampling)
        resample(m_mixed.data(), frames, out);
}

// Output is appended to out, and a null input drains what libsoxr still holds.
void SampleConverter::resample(const qint16* input, qint64 frames, std::vector<qint16>& out)
{
    if (!m_soxr)
        return;
    const double ratio = double(m_to.rate) / m_from.rate;
    size_t consumed = 0;
    do {
        // Space is estimated from the remaining frames times the ratio, plus 256 spare frames:
        // 1000 frames from 44100 to 48000 Hz give about 1088 + 256 = 1344.
        const size_t room = size_t(double(frames - qint64(consumed)) * ratio) + 256;
        const size_t start = out.size();
        out.resize(start + room * size_t(m_to.channels));
        size_t inDone = 0, outDone = 0;
        soxr_process(m_soxr, input ? input + consumed * size_t(m_to.channels) : nullptr,
                     input ? size_t(frames) - consumed : 0, &inDone, out.data() + start, room, &outDone);
        // out is trimmed back to the frames libsoxr actually produced.
        out.resize(start + outDone * size_t(m_to.channels));
        consumed += inDone;
        // The loop stops when a pass makes no progress; when draining, it stops once a pass yields
        // no output.
        if (outDone == 0 && (inDone == 0 || !input))
            break;
    } while (input ? consumed < size_t(frames) : true);
}

void SampleConverter::flush(std::vector<qint16>& out)
{
    out.clear();
    if (m_soxr)
        resample(nullptr, 0, out);
}

} // namespace tonvera::audiofile
