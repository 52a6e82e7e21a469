// The FFmpeg encoders: WMA (wmav2 in an ASF container, chosen by a profile number of wmaProfiles()) and
// M4A (AAC through FFmpeg's native encoder at a bit rate, or lossless ALAC at the input's rate and bits,
// in the ipod flavour of the MP4 muxer). The AAC encoder's priming (1024 frames) is recorded in the
// MP4 edit list and its last frame is a short one, so a decoder gives back exactly the frames written.
#include "components/audiofile/AudioBackends.h"

#include <QFile>
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tonvera::audiofile {

namespace {

// What an encoder writer makes: the container, the codec and its parameters.
struct EncoderChoice {
    const char* container;     // FFmpeg's muxer name
    AVCodecID codec;
    const char* name;          // for messages: "WMA", "AAC", "ALAC"
    StreamFormat format;       // the layout written; bits 24 only for a lossless codec
    int bitRateKbps;           // 0: none (lossless)
    bool padLastFrame;         // the codec takes whole frames only (the last one is padded with silence)
};

class EncoderWriter : public AudioWriter {
public:
    enum Target { Wma, M4a };
    explicit EncoderWriter(Target target) : m_target(target) {}
    ~EncoderWriter() override { abandon(); }

    bool open(const QString& path, StreamFormat input, const WriterSettings& settings, QString* why) override
    {
        EncoderChoice choice;
        if (!choose(input, settings, &choice, why))
            return false;
        m_format = choice.format;
        m_padLastFrame = choice.padLastFrame;
        const QByteArray file = QFile::encodeName(path);
        const AVCodec* codec = avcodec_find_encoder(choice.codec);
        if (!codec || avformat_alloc_output_context2(&m_container, nullptr, choice.container, file.constData()) < 0) {
            *why = QStringLiteral("cannot start the %1 encoder").arg(QLatin1String(choice.name));
            return false;
        }
        AVStream* stream = avformat_new_stream(m_container, nullptr);
        m_codec = avcodec_alloc_context3(codec);
        if (!stream || !m_codec) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        m_codec->sample_fmt = sampleFormatFor(codec, m_format.bits);
        if (m_codec->sample_fmt == AV_SAMPLE_FMT_NONE) {
            *why = QStringLiteral("the %1 encoder takes no sample format we give").arg(QLatin1String(choice.name));
            return false;
        }
        if (m_format.bits > 16)
            m_codec->bits_per_raw_sample = 24;
        m_codec->sample_rate = m_format.rate;
        av_channel_layout_default(&m_codec->ch_layout, m_format.channels);
        // An encoder that lists its layouts takes one of them: the one of as many channels (ALAC's 7.1 is
        // the wide one, its 5.1 the one with back speakers) when the default layout is not among them.
        if (codec->ch_layouts && !supportsLayout(codec, m_codec->ch_layout)) {
            for (const AVChannelLayout* layout = codec->ch_layouts; layout->nb_channels; ++layout)
                if (layout->nb_channels == m_format.channels) {
                    av_channel_layout_copy(&m_codec->ch_layout, layout);
                    break;
                }
        }
        m_codec->bit_rate = int64_t(choice.bitRateKbps) * 1000;
        m_codec->time_base = AVRational{1, m_format.rate};
        if (m_container->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_codec, codec, nullptr) < 0
            || avcodec_parameters_from_context(stream->codecpar, m_codec) < 0) {
            *why = QStringLiteral("the %1 encoder does not take %2 Hz, %3 channels").arg(QLatin1String(choice.name))
                       .arg(m_format.rate).arg(m_format.channels);
            return false;
        }
        stream->time_base = m_codec->time_base;
        m_stream = stream;
        if (const int result = avio_open(&m_container->pb, file.constData(), AVIO_FLAG_WRITE); result < 0) {
            *why = QStringLiteral("cannot create the file: %1").arg(errorText(result));
            return false;
        }
        if (avformat_write_header(m_container, nullptr) < 0) {
            *why = QStringLiteral("cannot write the file");
            return false;
        }
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        // Encoders without a fixed frame size (PCM-like ones) are fed 4096 frames at a time.
        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 4096;
        m_frame->nb_samples = m_frameSize;
        m_frame->format = m_codec->sample_fmt;
        av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
        if (av_frame_get_buffer(m_frame, 0) < 0) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        m_filled = 0;
        return true;
    }

    StreamFormat format() const override { return m_format; }

    bool write(const qint16* samples, qint64 frames, QString* why) override { return fill(samples, frames, why); }
    bool writeWide(const qint32* samples, qint64 frames, QString* why) override { return fill(samples, frames, why); }

    bool finish(QString* why) override
    {
        bool ok = true;
        if (m_filled > 0) {
            if (m_padLastFrame) {
                // The encoder takes whole frames only: the last one is padded with silence.
                const int bytes = av_get_bytes_per_sample(AVSampleFormat(m_frame->format));
                for (int c = 0; c < m_format.channels; ++c)
                    std::fill_n(m_frame->data[c] + m_filled * bytes, (m_frameSize - m_filled) * bytes, uint8_t(0));
                m_filled = m_frameSize;
            }
            m_frame->nb_samples = m_filled;
            ok = sendFrame(m_frame);
        }
        ok = ok && sendFrame(nullptr) && av_write_trailer(m_container) == 0;
        const int ioError = m_container->pb ? m_container->pb->error : 0;
        const int closed = avio_closep(&m_container->pb);
        ok = closed == 0 && ok;
        release();
        if (!ok)
            *why = QStringLiteral("cannot write the file: %1").arg(errorText(ioError < 0 ? ioError : closed));
        return ok;
    }

    void abandon() override
    {
        if (m_container && m_container->pb)
            avio_closep(&m_container->pb);
        release();
    }

private:
    bool choose(StreamFormat input, const WriterSettings& settings, EncoderChoice* choice, QString* why) const;

    // The planar format of the codec for 16-bit or wide samples, or NONE.
    static AVSampleFormat sampleFormatFor(const AVCodec* codec, int bits)
    {
        const AVSampleFormat wanted[] = {AV_SAMPLE_FMT_FLTP, bits > 16 ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S16P};
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            for (AVSampleFormat w : wanted)
                if (*f == w)
                    return w;
        return AV_SAMPLE_FMT_NONE;
    }

    static bool supportsLayout(const AVCodec* codec, const AVChannelLayout& wanted)
    {
        for (const AVChannelLayout* layout = codec->ch_layouts; layout->nb_channels; ++layout)
            if (av_channel_layout_compare(layout, &wanted) == 0)
                return true;
        return false;
    }

    // Moves interleaved samples (16-bit or wide) into the frame's planes, encoding each full frame.
    template <class Sample>
    bool fill(const Sample* samples, qint64 frames, QString* why)
    {
        constexpr float scale = sizeof(Sample) == 2 ? 32768.0f : 8388608.0f;
        constexpr int shift = sizeof(Sample) == 2 ? 16 : 8;
        while (frames > 0) {
            if (av_frame_make_writable(m_frame) < 0)
                return fail(why);
            const int take = int(qMin<qint64>(frames, m_frameSize - m_filled));
            for (int c = 0; c < m_format.channels; ++c) {
                const Sample* from = samples + c;
                switch (m_frame->format) {
                case AV_SAMPLE_FMT_FLTP: {
                    float* plane = reinterpret_cast<float*>(m_frame->data[c]) + m_filled;
                    for (int i = 0; i < take; ++i)
                        plane[i] = from[i * m_format.channels] / scale;
                    break;
                }
                case AV_SAMPLE_FMT_S32P: {
                    int32_t* plane = reinterpret_cast<int32_t*>(m_frame->data[c]) + m_filled;
                    for (int i = 0; i < take; ++i)
                        plane[i] = int32_t(uint32_t(from[i * m_format.channels]) << shift);
                    break;
                }
                default: {  // S16P, chosen for 16-bit input only
                    int16_t* plane = reinterpret_cast<int16_t*>(m_frame->data[c]) + m_filled;
                    for (int i = 0; i < take; ++i)
                        plane[i] = int16_t(from[i * m_format.channels]);
                    break;
                }
                }
            }
            m_filled += take;
            samples += qint64(take) * m_format.channels;
            frames -= take;
            if (m_filled == m_frameSize && !sendFrame(m_frame))
                return fail(why);
        }
        return true;
    }

    bool fail(QString* why)
    {
        const int ioError = m_container && m_container->pb ? m_container->pb->error : 0;
        *why = QStringLiteral("cannot write the file: %1").arg(errorText(ioError));
        return false;
    }

    // FFmpeg's words for an error code; the system's for an I/O error.
    static QString errorText(int code)
    {
        if (code >= 0)
            return QStringLiteral("the encoder failed");
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        return QString::fromUtf8(text);
    }

    // Encodes one frame (null: drains the encoder) and writes every packet out.
    bool sendFrame(AVFrame* frame)
    {
        if (frame) {
            frame->pts = m_nextPts;
            m_nextPts += frame->nb_samples;
            m_filled = 0;
        }
        if (avcodec_send_frame(m_codec, frame) < 0)
            return false;
        for (;;) {
            const int result = avcodec_receive_packet(m_codec, m_packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            if (av_interleaved_write_frame(m_container, m_packet) < 0)
                return false;
        }
    }

    void release()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_free_context(m_container);
        m_container = nullptr;
        m_stream = nullptr;
    }

    Target m_target;
    AVFormatContext* m_container = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    StreamFormat m_format;
    int m_frameSize = 0;     // frames the encoder takes at a time
    bool m_padLastFrame = false;
    int m_filled = 0;        // frames already in m_frame
    int64_t m_nextPts = 0;
};

bool EncoderWriter::choose(StreamFormat input, const WriterSettings& settings, EncoderChoice* choice,
                           QString* why) const
{
    if (m_target == Wma) {
        const WmaProfile* p = findWmaProfile(settings.wma.profile);
        if (!p) {
            *why = QStringLiteral("unknown WMA profile %1").arg(settings.wma.profile);
            return false;
        }
        *choice = {"asf", AV_CODEC_ID_WMAV2, "WMA", {p->rate, p->channels, 16}, p->bitRateKbps, true};
        return true;
    }
    if (settings.m4a.codec == M4aSettings::Alac) {
        *choice = {"ipod", AV_CODEC_ID_ALAC, "ALAC", {input.rate, input.channels, input.bits > 16 ? 24 : 16}, 0, false};
        return true;
    }
    if (settings.m4a.bitRateKbps < AacBitRateMin || settings.m4a.bitRateKbps > AacBitRateMax) {
        *why = QStringLiteral("the AAC bit rate must be 32 to 320 kbit/s, not %1").arg(settings.m4a.bitRateKbps);
        return false;
    }
    // AAC holds at most 96 kHz: a higher rate is taken down to 88.2 kHz (from its multiples) or 96 kHz.
    const int rate = input.rate <= 96000 ? input.rate : input.rate % 44100 == 0 ? 88200 : 96000;
    *choice = {"ipod", AV_CODEC_ID_AAC, "AAC", {rate, input.channels, 16}, settings.m4a.bitRateKbps, false};
    return true;
}

} // namespace

} // namespace tonvera::audiofile

extern "C" Q_DECL_EXPORT tonvera::audiofile::AudioWriter* tonvera_make_wma_writer()
{
    av_log_set_level(AV_LOG_QUIET);  // failures reach the caller as results, not as log lines
    return new tonvera::audiofile::EncoderWriter(tonvera::audiofile::EncoderWriter::Wma);
}

extern "C" Q_DECL_EXPORT tonvera::audiofile::AudioWriter* tonvera_make_m4a_writer()
{
    av_log_set_level(AV_LOG_QUIET);
    return new tonvera::audiofile::EncoderWriter(tonvera::audiofile::EncoderWriter::M4a);
}
