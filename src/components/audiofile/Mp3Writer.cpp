// MP3 at a constant bit rate or a VBR quality, joint stereo (or mono), through the program's one MP3 encoder, with a
// LAME info tag written over the first frame when the file is finished, so players know the exact
// length and play gaplessly.
#include "components/audiofile/AudioBackends.h"
#include "components/lame/Mp3Encoder.h"

namespace tonvera::audiofile {

namespace {

// These three rates are the MPEG-1 Layer III rates; any other rate leaves config.mpeg1 false in
// mp3Config.
bool isMpeg1Rate(int hz) { return hz == 32000 || hz == 44100 || hz == 48000; }

// MP3 holds at most 48000 Hz: a higher input rate is taken down to 44100 Hz (from its multiples) or 48000 Hz.
int mp3RateFor(int inputRate)
{
    // Rates up to 48000 Hz pass unchanged, so 22050 stays 22050.
    if (inputRate <= 48000)
        return inputRate;
    // For example, 88200 and 176400 divide by 44100 and give 44100, while 96000 and 192000 do not
    // and give 48000.
    return inputRate % 44100 == 0 ? 44100 : 48000;
}

// A caller opens the writer, writes blocks, then either finishes or abandons it; the destructor
// calls abandon() so an unfinished writer still releases the file and the encoder.
class Mp3Writer : public AudioWriter {
public:
    ~Mp3Writer() override { abandon(); }

    bool open(const QString& path, StreamFormat input, const WriterSettings& settings, QString* why) override
    {
        // The config is built before the checks because it fills m_format, and the refusal message
        // names that rate and channel count; when mp3Usable fails, the encoder is never started.
        const lame::Mp3EncoderConfig config = mp3Config(settings.mp3, input, &m_format);
        if (!mp3Usable(settings.mp3) || m_encoder.start(config) != lame::EncoderError::None) {
            *why = mp3Refusal(settings.mp3, m_format);
            return false;
        }
        // The encoder is started before the file is created; if creation fails, the destructor's
        // abandon() closes the encoder.
        if (!m_out.open(path)) {
            *why = QStringLiteral("cannot create the file: %1").arg(m_out.errorString());
            return false;
        }
        return true;
    }

    StreamFormat format() const override { return m_format; }

    bool write(const qint16* samples, qint64 frames, QString* why) override
    {
        // m_buffer is kept between calls to reuse its storage, and clearing it first leaves only
        // this block's encoded bytes to write.
        m_buffer.clear();
        if (m_encoder.encode(samples, frames, m_buffer) != lame::EncoderError::None) {
            *why = QStringLiteral("MP3 encoding failed");
            return false;
        }
        if (!m_out.write(m_buffer.data(), m_buffer.size())) {
            *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
            return false;
        }
        return true;
    }

    bool finish(QString* why) override
    {
        m_buffer.clear();
        // The encoder's remaining output is written only when its finish succeeded, because &&
        // stops at the first failure.
        bool ok = m_encoder.finish(m_buffer) == lame::EncoderError::None && m_out.write(m_buffer.data(), m_buffer.size());
        if (ok) {
            const std::vector<uint8_t> tag = m_encoder.infoTagFrame();
            // The tag is written at offset 0 only after all audio, since it describes the whole
            // stream; an empty tag overwrites nothing and is not a failure.
            ok = tag.empty() || m_out.writeAt(0, tag.data(), tag.size());
        }
        // close() comes first in the expression so the file is closed even after an earlier
        // failure.
        ok = m_out.close() && ok;
        m_encoder.close();
        if (!ok)
            *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
        return ok;
    }

    void abandon() override
    {
        m_out.abandon();
        m_encoder.close();
    }

private:
    lame::Mp3Encoder m_encoder;
    ByteOutput m_out;
    StreamFormat m_format;
    std::vector<uint8_t> m_buffer;
};

} // namespace

// A positive SampleRate or Channels in the settings wins over the input. For example, 96000 Hz
// stereo input with both settings 0 gives {48000, 2} and mpeg1 true.
lame::Mp3EncoderConfig mp3Config(const Mp3EncoderSettings& s, StreamFormat input, StreamFormat* format)
{
    *format = {s.SampleRate > 0 ? s.SampleRate : mp3RateFor(input.rate), s.Channels > 0 ? s.Channels : input.channels};
    lame::Mp3EncoderConfig config;
    config.inputRate = format->rate;
    config.channels = format->channels;
    config.bitrateKbps = s.BitRate;
    config.vbrQuality = s.VbrQuality;
    config.mpeg1 = isMpeg1Rate(format->rate);
    config.infoTag = true;
    return config;
}

// A non-negative VBR quality or a positive bit rate is enough; with neither set, open() refuses
// without starting the encoder.
bool mp3Usable(const Mp3EncoderSettings& s) { return s.VbrQuality >= 0 || s.BitRate > 0; }

QString mp3Refusal(const Mp3EncoderSettings& s, StreamFormat format)
{
    // The same test as mp3Usable names a non-negative VBR quality ahead of the bit rate.
    const QString rate = s.VbrQuality >= 0 ? QStringLiteral("VBR quality V%1").arg(s.VbrQuality)
                                           : QStringLiteral("%1 kbit/s").arg(s.BitRate);
    return QStringLiteral("the MP3 encoder does not take %1 Hz, %2 channel(s) at %3")
        .arg(format.rate).arg(format.channels).arg(rate);
}

std::unique_ptr<AudioWriter> makeMp3Writer() { return std::make_unique<Mp3Writer>(); }

} // namespace tonvera::audiofile
