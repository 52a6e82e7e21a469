// Opus in Ogg through libopusenc, at a bit rate of 6-256 kbit/s. Opus codes 48000 Hz only: format()
// asks for 48000 Hz, so AudioFile resamples the input with libsoxr. libopusenc writes the encoder's
// pre-skip into the header and the exact last granule position, so a decoder trims the padding at both
// ends and gives back exactly the frames written (at 48000 Hz). Up to eight channels (WAV order in,
// Vorbis order in the stream, as its channel mapping family 1 wants).
#include "components/audiofile/AudioBackends.h"

#include <opusenc.h>

namespace tonvera::audiofile {

namespace {

constexpr int OpusRate = 48000;

class OpusWriter : public AudioWriter {
public:
    ~OpusWriter() override { abandon(); }

    bool open(const QString& path, StreamFormat input, const WriterSettings& settings, QString* why) override
    {
        const int bitRate = settings.opus.bitRateKbps;
        if (bitRate < OpusBitRateMin || bitRate > OpusBitRateMax) {
            *why = QStringLiteral("the Opus bit rate must be 6 to 256 kbit/s, not %1").arg(bitRate);
            return false;
        }
        m_format = {OpusRate, input.channels};
        m_order = vorbisToWavOrder(m_format.channels);
        if (!m_out.open(path)) {
            *why = QStringLiteral("cannot create the file: %1").arg(m_out.errorString());
            return false;
        }
        m_comments = ope_comments_create();
        static const OpusEncCallbacks callbacks{&OpusWriter::onWrite, &OpusWriter::onClose};
        int error = 0;
        m_encoder = m_comments ? ope_encoder_create_callbacks(&callbacks, this, m_comments, OpusRate,
                                                              m_format.channels, m_format.channels > 2 ? 1 : 0, &error)
                               : nullptr;
        if (!m_encoder || ope_encoder_ctl(m_encoder, OPUS_SET_BITRATE(bitRate * 1000)) != OPE_OK) {
            *why = QStringLiteral("cannot start the Opus encoder: %1")
                       .arg(QString::fromUtf8(ope_strerror(m_encoder ? OPE_BAD_ARG : error)));
            return false;
        }
        return true;
    }

    StreamFormat format() const override { return m_format; }

    bool write(const qint16* samples, qint64 frames, QString* why) override
    {
        // ope_encoder_write takes an int count: large blocks go in parts.
        while (frames > 0) {
            const int part = int(qMin<qint64>(frames, 1 << 20));
            const qint16* given = m_order ? inStreamOrder(samples, part) : samples;
            if (ope_encoder_write(m_encoder, given, part) != OPE_OK || m_failed)
                return fail(why);
            samples += qint64(part) * m_format.channels;
            frames -= part;
        }
        return true;
    }

    bool finish(QString* why) override
    {
        const bool ok = ope_encoder_drain(m_encoder) == OPE_OK && !m_failed && m_out.close();
        release();
        if (!ok)
            fail(why);
        return ok;
    }

    void abandon() override
    {
        release();
        m_out.abandon();
    }

private:
    static int onWrite(void* data, const unsigned char* bytes, opus_int32 size)
    {
        auto* self = static_cast<OpusWriter*>(data);
        if (!self->m_failed && !self->m_out.write(bytes, size_t(size)))
            self->m_failed = true;
        return self->m_failed ? 1 : 0;
    }
    static int onClose(void*) { return 0; }  // the file is closed by finish()

    const qint16* inStreamOrder(const qint16* samples, int frames)
    {
        const int channels = m_format.channels;
        m_reordered.resize(size_t(frames) * size_t(channels));
        qint16* to = m_reordered.data();
        for (int i = 0; i < frames; ++i, samples += channels, to += channels)
            for (int c = 0; c < channels; ++c)
                to[c] = samples[m_order[c]];
        return m_reordered.data();
    }

    bool fail(QString* why) const
    {
        *why = QStringLiteral("cannot write the file: %1")
                   .arg(m_out.errorString().isEmpty() ? QStringLiteral("the Opus encoder failed") : m_out.errorString());
        return false;
    }

    void release()
    {
        if (m_encoder)
            ope_encoder_destroy(m_encoder);
        m_encoder = nullptr;
        if (m_comments)
            ope_comments_destroy(m_comments);
        m_comments = nullptr;
    }

    ByteOutput m_out;
    OggOpusComments* m_comments = nullptr;
    OggOpusEnc* m_encoder = nullptr;
    StreamFormat m_format;
    const int* m_order = nullptr;        // for 3 to 8 channels
    std::vector<qint16> m_reordered;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<AudioWriter> makeOpusWriter() { return std::make_unique<OpusWriter>(); }

} // namespace tonvera::audiofile
