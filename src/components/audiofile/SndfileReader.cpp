// WAV and VOX reading through libsndfile: exact length and seeking.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/AudioFile.h"

#include <QFile>
#include <algorithm>
#include <sndfile.h>

namespace tonvera::audiofile {

namespace {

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
        if (info.channels > 2 && !m_vox) {
            // Mixing more channels down to stereo is left to the FFmpeg reader.
            sf_close(m_file);
            m_file = nullptr;
            return OpenOutcome::notMine();
        }
        if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("invalid header"));
        m_info = info;
        return OpenOutcome::opened();
    }

    QString formatName() const override { return m_vox ? QStringLiteral("VOX") : QStringLiteral("WAV"); }
    StreamFormat fileFormat() const override { return {m_info.samplerate, m_info.channels}; }
    int channels() const override { return m_info.channels; }
    qint64 length() const override { return m_info.frames; }

    qint64 read(qint16* out, qint64 frames) override
    {
        const sf_count_t got = sf_readf_short(m_file, out, frames);
        if (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR)
            m_error = QString::fromUtf8(sf_strerror(m_file));
        return got;
    }

    qint64 seek(qint64 frame) override
    {
        const sf_count_t reached = sf_seek(m_file, std::clamp<sf_count_t>(frame, 0, m_info.frames), SEEK_SET);
        return reached < 0 ? 0 : reached;
    }

    QString error() const override { return m_error; }

private:
    bool m_vox;
    SNDFILE* m_file = nullptr;
    SF_INFO m_info{};
    QString m_error;
};

} // namespace

std::unique_ptr<AudioReader> makeSndfileReader() { return std::make_unique<SndfileReader>(false); }
std::unique_ptr<AudioReader> makeVoxReader() { return std::make_unique<SndfileReader>(true); }

} // namespace tonvera::audiofile
