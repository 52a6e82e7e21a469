// Opus in Ogg through libopusfile: always 48000 Hz (the rate Opus decodes at), exact length with the
// pre-skip and the end trimming applied over every chained stream, sample-exact seeking. More than the
// channels to keep (or chained streams of different channels) are mixed down to stereo by libopusfile;
// kept channels are put in WAV order. A file whose last stream does not end is damaged (cut short).
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/AudioFile.h"

#include <QFile>
#include <cstring>
#include <opusfile.h>

namespace tonvera::audiofile {

const int* vorbisToWavOrder(int channels)
{
    // Vorbis order: L C R (3); L R BL BR (4); L C R BL BR (5); L C R BL BR LFE (6);
    // L C R SL SR BC LFE (7); L C R SL SR BL BR LFE (8).
    static constexpr int orders[][8] = {
        {0, 2, 1}, {0, 1, 2, 3}, {0, 2, 1, 3, 4}, {0, 2, 1, 4, 5, 3}, {0, 2, 1, 5, 6, 4, 3}, {0, 2, 1, 6, 7, 4, 5, 3},
    };
    return channels >= 3 && channels <= 8 ? orders[channels - 3] : nullptr;
}

bool oggEndsCleanly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // A page is at most 27 + 255 + 255 * 255 bytes: the last complete one starts within that of the end.
    constexpr qint64 MaxPage = 27 + 255 + 255 * 255;
    const qint64 size = file.size();
    const qint64 from = qMax<qint64>(0, size - MaxPage);
    if (!file.seek(from))
        return true;
    const QByteArray tail = file.read(size - from);
    const auto* t = reinterpret_cast<const uchar*>(tail.constData());
    for (qsizetype at = tail.lastIndexOf("OggS"); at >= 0; at = at > 0 ? tail.lastIndexOf("OggS", at - 1) : -1) {
        if (at + 27 > tail.size() || t[at + 4] != 0 || at + 27 + t[at + 26] > tail.size())
            continue;
        qint64 length = 27 + t[at + 26];
        for (int i = 0; i < t[at + 26]; ++i)
            length += t[at + 27 + i];
        if (at + length != tail.size())
            return false;  // the file does not end where its last page does
        return (t[at + 5] & 0x04) != 0;  // the end-of-stream mark
    }
    return false;
}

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
        bool sameChannels = true;
        for (int link = 1; link < op_link_count(m_file); ++link)
            sameChannels &= op_channel_count(m_file, link) == fileChannels;
        m_fileFormat = {48000, fileChannels};
        m_stereo = fileChannels > m_keepChannels || !sameChannels;
        m_order = m_stereo ? nullptr : vorbisToWavOrder(fileChannels);
        m_length = qMax<qint64>(0, op_pcm_total(m_file, -1));
        if (!oggEndsCleanly(path))
            m_damage = QStringLiteral("the Opus stream is cut short");
        return OpenOutcome::opened();
    }

    QString formatName() const override { return QStringLiteral("Opus"); }
    StreamFormat fileFormat() const override { return m_fileFormat; }
    int channels() const override { return m_stereo ? 2 : m_fileFormat.channels; }
    qint64 length() const override { return m_length; }
    QString error() const override { return m_error; }
    QString damage() const override { return m_damage; }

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
            if (m_order)
                reorder(to, got);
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
    void reorder(qint16* frames, int count) const
    {
        const int channels = m_fileFormat.channels;
        qint16 frame[8];
        for (int i = 0; i < count; ++i, frames += channels) {
            for (int c = 0; c < channels; ++c)
                frame[m_order[c]] = frames[c];
            std::memcpy(frames, frame, sizeof(qint16) * size_t(channels));
        }
    }

    OggOpusFile* m_file = nullptr;
    StreamFormat m_fileFormat;
    bool m_stereo = false;
    const int* m_order = nullptr;   // Vorbis to WAV order, for kept channels of 3 to 8
    QString m_damage;
    qint64 m_length = 0;
    QString m_error;
};

} // namespace

std::unique_ptr<AudioReader> makeOpusReader() { return std::make_unique<OpusReader>(); }

} // namespace tonvera::audiofile
