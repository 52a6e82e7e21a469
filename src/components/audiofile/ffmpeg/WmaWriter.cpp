// WMA (wmav2 in an ASF container) through FFmpeg, chosen by a profile number of wmaProfiles().
#include "components/audiofile/AudioBackends.h"

#include <QFile>
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tonvera::audiofile {

namespace {

// Collects interleaved 16-bit samples into one planar float frame sized to the encoder's
// frame_size and sends each frame once it is full. Calls go open, then write any number of times,
// then finish or abandon. A failed open leaves whatever was allocated until the destructor's
// abandon frees it.
class WmaWriter : public AudioWriter {
public:
    ~WmaWriter() override { abandon(); }

    // The StreamFormat argument is ignored: rate and channels come from the profile, and format()
    // reports them so the caller can convert its samples to match.
    bool open(const QString& path, StreamFormat, const WriterSettings& settings, QString* why) override
    {
        const WmaProfile* p = findWmaProfile(settings.wma.profile);
        if (!p) {
            *why = QStringLiteral("unknown WMA profile %1").arg(settings.wma.profile);
            return false;
        }
        m_format = {p->rate, p->channels};
        const QByteArray file = QFile::encodeName(path);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        if (!codec || avformat_alloc_output_context2(&m_container, nullptr, "asf", file.constData()) < 0) {
            *why = QStringLiteral("cannot start the WMA encoder");
            return false;
        }
        AVStream* stream = avformat_new_stream(m_container, nullptr);
        m_codec = avcodec_alloc_context3(codec);
        if (!stream || !m_codec) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = m_format.rate;
        av_channel_layout_default(&m_codec->ch_layout, m_format.channels);
        // The profile gives kilobits per second, for example 128, which becomes 128000 bits per
        // second.
        m_codec->bit_rate = int64_t(p->bitRateKbps) * 1000;
        m_codec->time_base = AVRational{1, m_format.rate};
        if (m_container->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_codec, codec, nullptr) < 0
            || avcodec_parameters_from_context(stream->codecpar, m_codec) < 0) {
            *why = QStringLiteral("the WMA encoder does not take profile %1").arg(p->number);
            return false;
        }
        // Uses the codec's 1/rate time base, so packet timestamps count samples; the muxer may
        // still replace it when the header is written, which is why sendFrame rescales.
        stream->time_base = m_codec->time_base;
        m_stream = stream;
        // The file is created only after the encoder has accepted the profile, so an unsupported
        // profile leaves nothing on disk.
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
        // The frame buffer holds exactly one encoder frame; write() fills it from m_filled onward.
        m_frame->nb_samples = m_codec->frame_size;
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

    // Each sample is divided by 32768, which maps -32768..32767 onto [-1, 1). With a frame_size of
    // 2048, m_filled at 2000 and 100 frames given, 48 complete and send the frame, and the other
    // 52 start the next one.
    bool write(const qint16* samples, qint64 frames, QString* why) override
    {
        while (frames > 0) {
            // The encoder may still hold a reference to the buffer of the frame it was last sent,
            // so a fresh buffer is taken before overwriting it.
            if (av_frame_make_writable(m_frame) < 0)
                return fail(why);
            const int take = int(qMin<qint64>(frames, m_codec->frame_size - m_filled));
            for (int c = 0; c < m_format.channels; ++c) {
                float* plane = reinterpret_cast<float*>(m_frame->data[c]) + m_filled;
                for (int i = 0; i < take; ++i)
                    plane[i] = samples[i * m_format.channels + c] / 32768.0f;
            }
            m_filled += take;
            samples += qint64(take) * m_format.channels;
            frames -= take;
            if (m_filled == m_codec->frame_size && !sendFrame(m_frame))
                return fail(why);
        }
        return true;
    }

    bool finish(QString* why) override
    {
        bool ok = true;
        // A partly filled frame remains from the last write.
        if (m_filled > 0) {
            // The encoder takes whole frames only: the last one is padded with silence.
            for (int c = 0; c < m_format.channels; ++c)
                std::fill_n(reinterpret_cast<float*>(m_frame->data[c]) + m_filled, m_codec->frame_size - m_filled,
                            0.0f);
            m_filled = m_codec->frame_size;
            ok = sendFrame(m_frame);
        }
        // A null frame drains the encoder's remaining packets before the ASF trailer is written.
        ok = ok && sendFrame(nullptr) && av_write_trailer(m_container) == 0;
        // The I/O error is read before avio_closep, which frees pb.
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
        // The file is closed without a trailer. After finish, m_container is already null, so only
        // release runs.
        if (m_container && m_container->pb)
            avio_closep(&m_container->pb);
        release();
    }

private:
    bool fail(QString* why)
    {
        const int ioError = m_container && m_container->pb ? m_container->pb->error : 0;
        *why = QStringLiteral("cannot write the file: %1").arg(errorText(ioError));
        return false;
    }

    // FFmpeg's words for an error code; the system's for an I/O error.
    static QString errorText(int code)
    {
        // Zero or above means no FFmpeg code was recorded for the failure.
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
            // Timestamps count samples, so the n-th frame starts at n times frame_size.
            frame->pts = m_nextPts;
            m_nextPts += frame->nb_samples;
            // Resets the fill count for write() and for the padding in finish() alike.
            m_filled = 0;
        }
        if (avcodec_send_frame(m_codec, frame) < 0)
            return false;
        for (;;) {
            const int result = avcodec_receive_packet(m_codec, m_packet);
            // EAGAIN means the encoder needs more input; EOF comes only after the null frame has
            // drained it.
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
        // avformat_free_context does not close pb, so finish and abandon close it first.
        avformat_free_context(m_container);
        m_container = nullptr;
        m_stream = nullptr;
    }

    AVFormatContext* m_container = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    StreamFormat m_format;
    int m_filled = 0;        // frames already in m_frame
    // Presentation time of the next frame, in samples.
    int64_t m_nextPts = 0;
};

} // namespace

} // namespace tonvera::audiofile

extern "C" Q_DECL_EXPORT tonvera::audiofile::AudioWriter* tonvera_make_wma_writer()
{
    av_log_set_level(AV_LOG_QUIET);  // failures reach the caller as results, not as log lines
    return new tonvera::audiofile::WmaWriter;
}
