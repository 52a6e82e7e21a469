// MP3 through LAME at a constant bit rate, joint stereo (or mono), with a LAME info tag written over
// the first frame when the file is finished, so players know the exact length and play gaplessly.
#include "components/audiofile/AudioBackends.h"

#include <algorithm>
#include <iterator>
#include <lame/lame.h>

namespace tonvera::audiofile {

namespace {

class Mp3Writer : public AudioWriter {
public:
    ~Mp3Writer() override { abandon(); }

    bool open(const QString& path, StreamFormat input, const WriterSettings& settings, QString* why) override
    {
        const Mp3EncoderSettings& s = settings.mp3;
        m_format = {s.SampleRate > 0 ? s.SampleRate : input.rate, s.Channels > 0 ? s.Channels : input.channels};
        // The bit rates of MPEG audio layer III (MPEG-1 and MPEG-2); LAME would quietly round any other.
        constexpr int bitRates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320};
        if (m_format.channels < 1 || m_format.channels > 2 || std::find(std::begin(bitRates), std::end(bitRates), s.BitRate) == std::end(bitRates)) {
            *why = QStringLiteral("unusable MP3 settings");
            return false;
        }
        m_lame = lame_init();
        if (!m_lame) {
            *why = QStringLiteral("cannot start the MP3 encoder");
            return false;
        }
        lame_set_in_samplerate(m_lame, m_format.rate);
        lame_set_out_samplerate(m_lame, m_format.rate);
        lame_set_num_channels(m_lame, m_format.channels);
        lame_set_mode(m_lame, m_format.channels == 1 ? MONO : JOINT_STEREO);
        lame_set_VBR(m_lame, vbr_off);
        lame_set_brate(m_lame, s.BitRate);
        lame_set_bWriteVbrTag(m_lame, 1);
        if (lame_init_params(m_lame) < 0) {
            *why = QStringLiteral("the MP3 encoder does not take %1 Hz at %2 kbit/s").arg(m_format.rate).arg(s.BitRate);
            return false;
        }
        if (!m_out.open(path)) {
            *why = QStringLiteral("cannot create the file");
            return false;
        }
        return true;
    }

    StreamFormat format() const override { return m_format; }

    bool write(const qint16* samples, qint64 frames, QString* why) override
    {
        while (frames > 0) {
            // LAME takes an int count; feed it in pieces its worst-case output size fits.
            const int chunk = int(qMin<qint64>(frames, 1 << 16));
            m_buffer.resize(size_t(chunk) * 5 / 4 + 7200);
            const int bytes = m_format.channels == 2
                                  ? lame_encode_buffer_interleaved(m_lame, const_cast<short*>(samples), chunk,
                                                                   m_buffer.data(), int(m_buffer.size()))
                                  : lame_encode_buffer(m_lame, samples, samples, chunk, m_buffer.data(),
                                                       int(m_buffer.size()));
            if (bytes < 0 || !m_out.write(m_buffer.data(), size_t(bytes))) {
                *why = bytes < 0 ? QStringLiteral("MP3 encoding failed") : QStringLiteral("cannot write the file");
                return false;
            }
            samples += qint64(chunk) * m_format.channels;
            frames -= chunk;
        }
        return true;
    }

    bool finish(QString* why) override
    {
        m_buffer.resize(7200);
        const int bytes = lame_encode_flush(m_lame, m_buffer.data(), int(m_buffer.size()));
        bool ok = bytes >= 0 && m_out.write(m_buffer.data(), size_t(bytes));
        if (ok) {
            m_buffer.resize(8192);
            const size_t tagBytes = lame_get_lametag_frame(m_lame, m_buffer.data(), m_buffer.size());
            ok = tagBytes == 0 || tagBytes > m_buffer.size() || m_out.writeAt(0, m_buffer.data(), tagBytes);
        }
        ok = m_out.close() && ok;
        lame_close(m_lame);
        m_lame = nullptr;
        if (!ok)
            *why = QStringLiteral("cannot write the file");
        return ok;
    }

    void abandon() override
    {
        m_out.abandon();
        if (m_lame)
            lame_close(m_lame);
        m_lame = nullptr;
    }

private:
    lame_t m_lame = nullptr;
    ByteOutput m_out;
    StreamFormat m_format;
    std::vector<unsigned char> m_buffer;
};

} // namespace

std::unique_ptr<AudioWriter> makeMp3Writer() { return std::make_unique<Mp3Writer>(); }

} // namespace tonvera::audiofile
