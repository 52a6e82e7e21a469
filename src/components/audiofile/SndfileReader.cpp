// WAV and VOX reading through libsndfile: exact length and seeking.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/AudioFile.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <vector>
#include <sndfile.h>

namespace tonvera::audiofile {

namespace {

// The frames a WAV file's data chunk declares, read from its RIFF chunk headers (the file is walked by
// seeking, a few bytes a chunk); -1 when they cannot be read. A data chunk that gives no length (0 or
// 0xFFFFFFFF, as a recording that was not finished, or one written to a pipe, leaves it) runs to the file's end.
qint64 declaredWavFrames(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const auto le = [](const QByteArray& bytes, int at, int count) {
        quint32 v = 0;
        for (int i = count - 1; i >= 0; --i)
            v = v << 8 | uchar(bytes[at + i]);
        return v;
    };
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return -1;
    quint32 blockAlign = 0;
    for (qint64 at = 12; file.seek(at);) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return -1;
        const quint32 size = le(header, 4, 4);
        if (header.startsWith("fmt ")) {
            const QByteArray fmt = file.read(14);
            if (fmt.size() == 14)
                blockAlign = le(fmt, 12, 2);
        }
        if (header.startsWith("data")) {
            const qint64 bytes = size == 0 || size == 0xFFFFFFFFu ? file.size() - at - 8 : qint64(size);
            return blockAlign > 0 ? bytes / blockAlign : -1;
        }
        at += 8 + qint64(size) + (size & 1);
    }
    return -1;
}

class SndfileReader : public AudioReader {
public:
    explicit SndfileReader(bool vox) : m_vox(vox) {}
    ~SndfileReader() override
    {
        if (m_file)
            sf_close(m_file);
    }

    OpenOutcome open(const QString& path) override
    {
        m_path = path;
        m_position = 0;
        SF_INFO info{};
        if (m_vox) {
            // Raw Dialogic ADPCM carries no header: 8000 Hz mono unless told otherwise.
            info.format = SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM;
            info.samplerate = 8000;
            info.channels = 1;
        }
        m_file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!m_file) {
            const int error = sf_error(nullptr);
            // Variants libsndfile does not know (WAV holding MP3 and such) go on to FFmpeg.
            if (!m_vox && (error == SF_ERR_UNRECOGNISED_FORMAT || error == SF_ERR_UNSUPPORTED_ENCODING))
                return OpenOutcome::notMine();
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QString::fromUtf8(sf_error_number(error)));
        }
        if (info.channels > m_keepChannels && !m_vox) {
            // Mixing more channels down to stereo is left to the FFmpeg reader.
            sf_close(m_file);
            m_file = nullptr;
            return OpenOutcome::notMine();
        }
        if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("invalid header"));
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        m_float = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
        m_info = info;
        m_promised = m_vox ? info.frames : qMax<qint64>(info.frames, declaredWavFrames(path));
        if (!m_vox && info.frames == 0 && m_promised > 0) {
            // libsndfile reads a data chunk without a length as empty; FFmpeg reads it to the file's end.
            sf_close(m_file);
            m_file = nullptr;
            return OpenOutcome::notMine();
        }
        return OpenOutcome::opened();
    }

    QString formatName() const override { return m_vox ? QStringLiteral("VOX") : QStringLiteral("WAV"); }
    StreamFormat fileFormat() const override { return {m_info.samplerate, m_info.channels}; }
    int channels() const override { return m_info.channels; }
    qint64 length() const override { return m_info.frames; }
    qint64 promisedLength() const override { return m_promised; }

    qint64 read(qint16* out, qint64 frames) override
    {
        const sf_count_t got = m_float ? readFloat(out, frames) : sf_readf_short(m_file, out, frames);
        m_position += got;
        if (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR)
            m_error = QString::fromUtf8(sf_strerror(m_file));
        return got;
    }

    qint64 seek(qint64 frame) override
    {
        const sf_count_t target = std::clamp<sf_count_t>(frame, 0, m_info.frames);
        const sf_count_t reached = sf_seek(m_file, target, SEEK_SET);
        if (reached >= 0) {
            m_position = reached;
            return reached;
        }
        // ADPCM (VOX) cannot seek: decode again from the start, or on from here.
        if (target < m_position) {
            sf_close(m_file);
            m_file = nullptr;
            if (open(m_path).kind != OpenOutcome::Opened)
                return 0;
        }
        std::vector<qint16> scrap(size_t(4096 * m_info.channels));
        while (m_position < target && read(scrap.data(), std::min<sf_count_t>(4096, target - m_position)) > 0) {
        }
        return m_position;
    }

    QString error() const override { return m_error; }

    int sampleBits() const override
    {
        const int subtype = m_info.format & SF_FORMAT_SUBMASK;
        return m_float || subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32 ? 24 : 16;
    }

    qint64 readWide(qint32* out, qint64 frames) override
    {
        if (sampleBits() == 16)
            return AudioReader::readWide(out, frames);
        sf_count_t got;
        if (m_float) {
            m_floats.resize(size_t(frames * m_info.channels));
            got = sf_readf_float(m_file, m_floats.data(), frames);
            constexpr float Highest = 8388607.0f / 8388608.0f;
            for (sf_count_t i = 0; i < got * m_info.channels; ++i) {
                const float v = m_floats[size_t(i)];
                out[i] = std::isnan(v) ? 0 : qint32(std::lrint(std::clamp(v, -1.0f, Highest) * 8388608.0f));
            }
        } else {
            got = sf_readf_int(m_file, out, frames);
            for (sf_count_t i = 0; i < got * m_info.channels; ++i)
                out[i] >>= 8;
        }
        m_position += got;
        if (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR)
            m_error = QString::fromUtf8(sf_strerror(m_file));
        return got;
    }

private:
    // Floating-point data is scaled by 32768 and clipped, as FFmpeg converts it.
    sf_count_t readFloat(qint16* out, sf_count_t frames)
    {
        m_floats.resize(size_t(frames * m_info.channels));
        const sf_count_t got = sf_readf_float(m_file, m_floats.data(), frames);
        // Clipped before the rounding: lrint() of an infinity or of a value past the long range gives
        // LONG_MIN, which would read as full negative; NaN reads as silence.
        constexpr float Highest = 32767.0f / 32768.0f;
        for (sf_count_t i = 0; i < got * m_info.channels; ++i) {
            const float v = m_floats[size_t(i)];
            out[i] = std::isnan(v) ? qint16(0) : qint16(std::lrint(std::clamp(v, -1.0f, Highest) * 32768.0f));
        }
        return got;
    }

    bool m_vox;
    bool m_float = false;
    std::vector<float> m_floats;
    QString m_path;
    qint64 m_position = 0;
    SNDFILE* m_file = nullptr;
    SF_INFO m_info{};
    qint64 m_promised = 0;   // frames the header declares
    QString m_error;
};

} // namespace

std::unique_ptr<AudioReader> makeSndfileReader() { return std::make_unique<SndfileReader>(false); }
std::unique_ptr<AudioReader> makeVoxReader() { return std::make_unique<SndfileReader>(true); }

} // namespace tonvera::audiofile
