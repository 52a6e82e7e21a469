// Opus in Ogg through libopusfile: always 48000 Hz (the rate Opus decodes at), exact length with the
// pre-skip and the end trimming applied, sample-exact seeking. More than two channels are mixed down to
// stereo by libopusfile.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/AudioFile.h"

#include <QFile>
#include <opusfile.h>

namespace tonvera::audiofile {

namespace {

class OpusReader : public AudioReader {
public:
    ~OpusReader() override
    {
        if (m_file)
            op_free(m_file);
    }

    OpenOutcome open(const QString& path) override
    {
        int error = 0;
        m_file = op_open_file(QFile::encodeName(path).constData(), &error);
        if (!m_file) {
            if (error == OP_ENOTFORMAT)
                return OpenOutcome::notMine();
            if (error == OP_EFAULT)
                return OpenOutcome::failed(AudioFile::ErrorNotFound, QStringLiteral("cannot open the file"));
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("damaged Opus stream"));
        }
        const int fileChannels = op_channel_count(m_file, -1);
        if (fileChannels < 1 || !op_seekable(m_file))
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("unusable Opus stream"));
        m_fileFormat = {48000, fileChannels};
        m_stereo = fileChannels > 2;
        m_length = qMax<qint64>(0, op_pcm_total(m_file, -1));
        return OpenOutcome::opened();
    }

    QString formatName() const override { return QStringLiteral("Opus"); }
    StreamFormat fileFormat() const override { return m_fileFormat; }
    int channels() const override { return m_stereo ? 2 : m_fileFormat.channels; }
    qint64 length() const override { return m_length; }
    QString error() const override { return m_error; }

    qint64 read(qint16* out, qint64 frames) override
    {
        const int channels = this->channels();
        qint64 done = 0;
        int holes = 0;
        while (done < frames) {
            const int room = int(qMin<qint64>((frames - done) * channels, 1 << 20));
            qint16* to = out + done * channels;
            const int got = m_stereo ? op_read_stereo(m_file, to, room) : op_read(m_file, to, room, nullptr);
            if (got == 0)
                break;
            if (got < 0) {
                // A hole in the data is passed over; a stream of nothing else is given up.
                if (got == OP_HOLE && ++holes < 64)
                    continue;
                m_error = QStringLiteral("damaged Opus data");
                break;
            }
            done += got;
        }
        return done;
    }

    qint64 seek(qint64 frame) override
    {
        const qint64 target = qBound<qint64>(0, frame, m_length);
        // Where the reader stands already the decoder goes on as it is: a real seek restarts it with a
        // pre-roll, whose frames differ from a straight read's by a few steps.
        if (op_pcm_tell(m_file) == target)
            return target;
        if (op_pcm_seek(m_file, target) != 0)
            return qMax<qint64>(0, op_pcm_tell(m_file));
        return target;
    }

private:
    OggOpusFile* m_file = nullptr;
    StreamFormat m_fileFormat;
    bool m_stereo = false;
    qint64 m_length = 0;
    QString m_error;
};

} // namespace

std::unique_ptr<AudioReader> makeOpusReader() { return std::make_unique<OpusReader>(); }

} // namespace tonvera::audiofile
