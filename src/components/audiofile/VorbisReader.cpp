// Ogg Vorbis reading through libvorbisfile: exact length (from the last granule) and exact seeking. A
// file whose last stream does not end is damaged (cut short).
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/AudioFile.h"

#include <QFile>
#include <cstdio>
#include <vorbis/vorbisfile.h>

namespace tonvera::audiofile {

namespace {

class VorbisReader : public AudioReader {
public:
    ~VorbisReader() override
    {
        if (m_open)
            ov_clear(&m_vf);  // closes the FILE as well
        else if (m_stdio)
            std::fclose(m_stdio);
    }

    OpenOutcome open(const QString& path) override
    {
        m_stdio = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!m_stdio)
            return OpenOutcome::failed(AudioFile::ErrorNotFound, QStringLiteral("cannot open the file"));
        const int result = ov_open_callbacks(m_stdio, &m_vf, nullptr, 0, OV_CALLBACKS_DEFAULT);
        if (result == OV_ENOTVORBIS) {
            return OpenOutcome::notMine();  // Ogg with another codec, or not Ogg at all: FFmpeg may know it
        }
        if (result < 0)
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("damaged Ogg Vorbis stream"));
        m_open = true;
        const vorbis_info* info = ov_info(&m_vf, -1);
        if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1 || !ov_seekable(&m_vf)) {
            // More than two channels: FFmpeg mixes them down.
            return info && info->channels > 2 ? OpenOutcome::notMine()
                                               : OpenOutcome::failed(AudioFile::ErrorCorrupt,
                                                                     QStringLiteral("unusable Ogg Vorbis stream"));
        }
        m_format = {int(info->rate), info->channels};
        m_length = qMax<qint64>(0, ov_pcm_total(&m_vf, -1));
        if (!oggEndsCleanly(path))
            m_damage = QStringLiteral("the Ogg Vorbis stream is cut short");
        return OpenOutcome::opened();
    }

    QString formatName() const override { return QStringLiteral("Ogg Vorbis"); }
    StreamFormat fileFormat() const override { return m_format; }
    int channels() const override { return m_format.channels; }
    qint64 length() const override { return m_length; }

    qint64 read(qint16* out, qint64 frames) override
    {
        const qint64 frameBytes = 2 * m_format.channels;
        qint64 done = 0;
        int failures = 0;
        while (done < frames) {
            int section = 0;
            const long got = ov_read(&m_vf, reinterpret_cast<char*>(out + done * m_format.channels),
                                     int(qMin<qint64>((frames - done) * frameBytes, 1 << 20)), 0, 2, 1, &section);
            if (got == 0)
                break;
            if (got < 0) {
                // A hole in the data: skip it, but give up on a stream that is only holes.
                if (got == OV_HOLE && ++failures < 64)
                    continue;
                m_error = QStringLiteral("damaged Ogg Vorbis data");
                break;
            }
            done += got / frameBytes;
        }
        return done;
    }

    qint64 seek(qint64 frame) override
    {
        const qint64 target = qBound<qint64>(0, frame, m_length);
        if (ov_pcm_seek(&m_vf, target) != 0)
            return ov_pcm_tell(&m_vf);
        return target;
    }

    QString error() const override { return m_error; }
    QString damage() const override { return m_damage; }

private:
    FILE* m_stdio = nullptr;
    OggVorbis_File m_vf{};
    bool m_open = false;
    StreamFormat m_format;
    qint64 m_length = 0;
    QString m_error;
    QString m_damage;
};

} // namespace

std::unique_ptr<AudioReader> makeVorbisReader() { return std::make_unique<VorbisReader>(); }

} // namespace tonvera::audiofile
