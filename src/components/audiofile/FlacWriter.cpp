// FLAC through libFLAC: the input's rate and channels, 16 or 24 bits as the input holds (wide input
// gives a 24-bit file), compression levels 0-8 as the flac tool's, and the STREAMINFO MD5 of the audio,
// which libFLAC always computes and writes back into the header when the file is finished.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/FlacSamples.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

namespace tonvera::audiofile {

namespace {

class FlacWriter : public AudioWriter {
public:
    ~FlacWriter() override { abandon(); }

    bool open(const QString& path, StreamFormat input, const WriterSettings& settings, QString* why) override
    {
        m_format = {input.rate, input.channels, input.bits > 16 ? 24 : 16};
        const int level = settings.flac.level;
        if (level < FlacLevelMin || level > FlacLevelMax) {
            *why = QStringLiteral("the FLAC level must be 0 to 8, not %1").arg(level);
            return false;
        }
        m_encoder = FLAC__stream_encoder_new();
        if (!m_encoder) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        bool ok = FLAC__stream_encoder_set_channels(m_encoder, unsigned(m_format.channels))
                  && FLAC__stream_encoder_set_bits_per_sample(m_encoder, unsigned(m_format.bits))
                  && FLAC__stream_encoder_set_sample_rate(m_encoder, unsigned(m_format.rate))
                  && FLAC__stream_encoder_set_compression_level(m_encoder, unsigned(level));
        // Room for tags and a cover, so that writing them later need not move the audio.
        m_padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
        if (m_padding) {
            m_padding->length = 8192;
            ok = ok && FLAC__stream_encoder_set_metadata(m_encoder, &m_padding, 1);
        }
        if (!ok) {
            *why = QStringLiteral("FLAC does not take %1 Hz, %2 channels").arg(m_format.rate).arg(m_format.channels);
            return false;
        }
        // libFLAC seeks back to finish STREAMINFO (length, MD5), so the file is opened for update.
        FILE* file = std::fopen(QFile::encodeName(path).constData(), "w+b");
        if (!file) {
            *why = QStringLiteral("cannot create the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_FILE(m_encoder, file, nullptr, nullptr);
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
            std::fclose(file);
            *why = QStringLiteral("cannot start the FLAC encoder: %1")
                       .arg(QString::fromLatin1(FLAC__StreamEncoderInitStatusString[status]));
            return false;
        }
        m_started = true;
        return true;
    }

    StreamFormat format() const override { return m_format; }

    bool write(const qint16* samples, qint64 frames, QString* why) override
    {
        toFlacSamples(samples, size_t(frames * m_format.channels), m_format.bits, m_buffer);
        return encode(frames, why);
    }

    bool writeWide(const qint32* samples, qint64 frames, QString* why) override
    {
        toFlacSamples(samples, size_t(frames * m_format.channels), m_format.bits, m_buffer);
        return encode(frames, why);
    }

    bool finish(QString* why) override
    {
        // Flushes the last frame, writes STREAMINFO with the MD5 and closes the file.
        const bool ok = FLAC__stream_encoder_finish(m_encoder);
        if (!ok)
            *why = stateText();
        m_started = false;
        release();
        return ok;
    }

    void abandon() override
    {
        if (m_started)
            FLAC__stream_encoder_finish(m_encoder);  // closes the file; the caller deletes it
        m_started = false;
        release();
    }

private:
    bool encode(qint64 frames, QString* why)
    {
        if (FLAC__stream_encoder_process_interleaved(m_encoder, m_buffer.data(), unsigned(frames)))
            return true;
        *why = stateText();
        return false;
    }

    QString stateText() const
    {
        const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(m_encoder);
        if (state == FLAC__STREAM_ENCODER_IO_ERROR || state == FLAC__STREAM_ENCODER_CLIENT_ERROR)
            return QStringLiteral("cannot write the file");
        return QStringLiteral("the FLAC encoder failed: %1").arg(QString::fromLatin1(FLAC__StreamEncoderStateString[state]));
    }

    void release()
    {
        if (m_encoder)
            FLAC__stream_encoder_delete(m_encoder);
        m_encoder = nullptr;
        if (m_padding)
            FLAC__metadata_object_delete(m_padding);
        m_padding = nullptr;
    }

    FLAC__StreamEncoder* m_encoder = nullptr;
    FLAC__StreamMetadata* m_padding = nullptr;
    bool m_started = false;
    StreamFormat m_format;
    std::vector<FLAC__int32> m_buffer;
};

} // namespace

std::unique_ptr<AudioWriter> makeFlacWriter() { return std::make_unique<FlacWriter>(); }

} // namespace tonvera::audiofile
