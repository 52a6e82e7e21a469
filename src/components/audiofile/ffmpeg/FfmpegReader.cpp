// Reading through FFmpeg: MP3, WMA and whatever else libavformat knows; the fallback of every file.
// Samples are delivered as interleaved 16-bit at the stream's own rate; more than the channels to keep
// are mixed down to stereo by libswresample, kept ones come in FFmpeg's order (WAV's). A lossless stream of more than 16 bits (ALAC, 24-bit PCM) is
// decoded to 32-bit and can be read as wide samples as well.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/Mp4Length.h"

#include <QFile>
#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace tonvera::audiofile {

namespace {

// The exact playing length of an MP3 with a Xing/Info frame and a LAME tag: frames times samples per
// frame, less the encoder delay and padding the tag records (FFmpeg trims both when decoding).
// Returns -1 when the file has no such tag.
qint64 mp3TaggedLength(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QByteArray head = file.read(10);
    qint64 start = 0;
    if (head.size() == 10 && head.startsWith("ID3")) {
        const auto b = reinterpret_cast<const uchar*>(head.constData());
        start = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
        if (b[5] & 0x10)
            start += 10;  // footer
    }
    if (!file.seek(start))
        return -1;
    const QByteArray frame = file.read(2048);
    if (frame.size() < 200 || uchar(frame[0]) != 0xff || (uchar(frame[1]) & 0xe0) != 0xe0)
        return -1;
    const int version = (uchar(frame[1]) >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const bool mono = ((uchar(frame[3]) >> 6) & 3) == 3;
    const int samplesPerFrame = version == 3 ? 1152 : 576;
    const int xingOffset = 4 + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const QByteArray id = frame.mid(xingOffset, 4);
    if (id != "Xing" && id != "Info")
        return -1;
    auto be32 = [&](int at) {
        const auto p = reinterpret_cast<const uchar*>(frame.constData() + at);
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    const quint32 flags = be32(xingOffset + 4);
    if (!(flags & 1))
        return -1;
    const qint64 frames = be32(xingOffset + 8);
    const int lameOffset = xingOffset + 8 + 4 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (lameOffset + 24 > frame.size() || !frame.mid(lameOffset, 4).startsWith("LAME"))
        return frames * samplesPerFrame;
    const auto d = reinterpret_cast<const uchar*>(frame.constData() + lameOffset + 21);
    const int delay = d[0] << 4 | d[1] >> 4;
    const int padding = (d[1] & 0x0f) << 8 | d[2];
    return qMax<qint64>(0, frames * samplesPerFrame - delay - padding);
}

audioinfo::Mp4Length mp4Length(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return audioinfo::readMp4Length(
        [&](qint64 offset, qint64 n) { return file.seek(offset) ? file.read(n) : QByteArray(); }, file.size());
}

// True when the first 256 KB after an ID3v2 tag hold two MPEG audio frame headers in a row (a frame
// followed by the next one where its length says). FFmpeg's MPEG parser buffers what it cannot sync on,
// so a large file of anything else named .mp3 would otherwise be read whole into memory.
bool startsWithMpegFrames(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;   // the real open reports why
    QByteArray head = file.read(10);
    qint64 start = 0;
    if (head.size() == 10 && head.startsWith("ID3")) {
        const auto b = reinterpret_cast<const uchar*>(head.constData());
        start = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
    }
    if (!file.seek(start))
        return false;
    const QByteArray data = file.read(256 * 1024);
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    // The length of the frame whose header starts at i, or 0 when no valid layer III/II/I header is there.
    const auto frameLength = [&](qsizetype i) -> int {
        if (i + 4 > data.size() || d[i] != 0xff || (d[i + 1] & 0xe0) != 0xe0)
            return 0;
        const int version = (d[i + 1] >> 3) & 3, layer = (d[i + 1] >> 1) & 3;
        const int rateIndex = (d[i + 2] >> 2) & 3, bitrateIndex = d[i + 2] >> 4, padding = (d[i + 2] >> 1) & 1;
        if (version == 1 || layer == 0 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15)
            return 0;
        static constexpr int v1l3[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static constexpr int v1l2[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
        static constexpr int v1l1[] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
        static constexpr int v2l1[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
        static constexpr int v2l23[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        static constexpr int rates[] = {44100, 48000, 32000};
        const bool mpeg1 = version == 3;
        const int rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const int kbps = mpeg1 ? (layer == 3 ? v1l1 : layer == 2 ? v1l2 : v1l3)[bitrateIndex]
                               : (layer == 3 ? v2l1 : v2l23)[bitrateIndex];
        if (layer == 3)
            return (12 * kbps * 1000 / rate + padding) * 4;
        return (layer == 1 && !mpeg1 ? 72 : 144) * kbps * 1000 / rate + padding;
    };
    for (qsizetype i = 0; i + 4 <= data.size(); ++i) {
        const int length = frameLength(i);
        if (length > 0 && (i + length + 4 > data.size() || frameLength(i + length) > 0))
            return true;
    }
    return false;
}

// True when the file begins with an MP4 file type box.
bool startsAsMp4(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(8).mid(4) == "ftyp";
}

QString nameOfFormat(const AVFormatContext* format, AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_MP3: return QStringLiteral("MP3");
    case AV_CODEC_ID_MP2: return QStringLiteral("MP2");
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMALOSSLESS:
    case AV_CODEC_ID_WMAVOICE: return QStringLiteral("WMA");
    case AV_CODEC_ID_VORBIS: return QStringLiteral("Ogg Vorbis");
    case AV_CODEC_ID_OPUS: return QStringLiteral("Opus");
    case AV_CODEC_ID_FLAC: return QStringLiteral("FLAC");
    default: break;
    }
    if (std::strstr(format->iformat->name, "mp4"))
        return codec == AV_CODEC_ID_ALAC ? QStringLiteral("M4A (ALAC)")
               : codec == AV_CODEC_ID_AAC ? QStringLiteral("M4A (AAC)")
                                          : QStringLiteral("M4A");
    if (std::strncmp(format->iformat->name, "wav", 3) == 0)
        return QStringLiteral("WAV");
    return QString::fromUtf8(format->iformat->name).toUpper();
}

class FfmpegReader : public AudioReader {
public:
    ~FfmpegReader() override { close(); }

    OpenOutcome open(const QString& path) override
    {
        m_path = path;
        if (m_path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive) && !startsWithMpegFrames(m_path))
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("not an MP3 file: no MPEG audio frames at its start"));
        const OpenOutcome outcome = openDecoder();
        if (outcome.kind != OpenOutcome::Opened)
            close();
        return outcome;
    }

    QString formatName() const override { return m_formatName; }
    StreamFormat fileFormat() const override { return m_fileFormat; }
    int channels() const override { return m_channels; }
    qint64 length() const override { return m_length; }
    QString error() const override { return m_error; }

    int sampleBits() const override { return m_wide ? 24 : 16; }

    qint64 read(qint16* out, qint64 frames) override
    {
        if (m_wide)
            return take(m_pendingWide, out, frames, [](qint32 v) { return qint16(v >> 16); });
        return take(m_pending, out, frames, [](qint16 v) { return v; });
    }

    qint64 readWide(qint32* out, qint64 frames) override
    {
        if (!m_wide)
            return AudioReader::readWide(out, frames);
        return take(m_pendingWide, out, frames, [](qint32 v) { return v >> 8; });
    }

    qint64 seek(qint64 frame) override
    {
        const qint64 target = qMax<qint64>(0, frame);
        if (target < m_position) {
            // Timestamps after a demuxer seek are not sample-exact in every container, so a backward
            // jump decodes again from the start.
            close();
            if (openDecoder().kind != OpenOutcome::Opened) {
                close();
                return 0;
            }
        }
        skipPacketsTowards(target);
        std::vector<qint16> scrap(size_t(4096 * m_channels));  // read() narrows wide samples into it
        while (m_position < target) {
            if (read(scrap.data(), qMin<qint64>(4096, target - m_position)) == 0)
                break;
        }
        return m_position;
    }

private:
    // Hands out decoded samples from pending, decoding more as needed.
    template <class Pending, class Sample, class Convert>
    qint64 take(Pending& pending, Sample* out, qint64 frames, Convert convert)
    {
        if (m_trimmedLength >= 0)
            frames = qBound<qint64>(0, m_trimmedLength - m_position, frames);
        const qint64 done = takeDecoded(pending, m_pendingOffset, m_channels, out, frames, convert,
                                        [this] { return decodeMore(); });
        m_position += done;
        return done;
    }

    size_t pendingValues() const { return m_wide ? m_pendingWide.size() : m_pending.size(); }

    // MPEG audio packets are whole frames of a known duration, and the decoder's state (bit reservoir,
    // filter banks) depends only on the last few frames. So the packets before the target are passed
    // over undecoded, the last warmUpPackets of them are decoded with their output dropped, and the
    // packet holding the target then decodes exactly as in a straight read. Other codecs decode on.
    void skipPacketsTowards(qint64 target)
    {
        if ((m_codec->codec_id != AV_CODEC_ID_MP3 && m_codec->codec_id != AV_CODEC_ID_MP2) || m_draining)
            return;
        constexpr size_t warmUpPackets = 10;
        qint64 next = m_position + qint64(m_pending.size() - m_pendingOffset) / m_channels;
        if (target < next)
            return;
        std::deque<AVPacket*> ring;   // the latest packets passed over, oldest first
        bool dropped = false;          // packets were passed over without ever being decoded
        AVPacket* holding = nullptr;   // the packet that holds the target (or ends the skipping)
        for (;;) {
            AVPacket* packet = av_packet_alloc();
            if (!packet || av_read_frame(m_format, packet) < 0) {
                av_packet_free(&packet);
                break;
            }
            if (packet->stream_index != m_stream) {
                av_packet_free(&packet);
                continue;
            }
            const AVRational timeBase = m_format->streams[m_stream]->time_base;
            const qint64 duration = packet->duration > 0
                                        ? av_rescale_q(packet->duration, timeBase, AVRational{1, m_fileFormat.rate})
                                        : m_codec->frame_size;
            // Trimmed packets (gapless start and end) and the target's packet are decoded for real.
            if (duration <= 0 || next + duration > target
                || av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr)) {
                holding = packet;
                break;
            }
            ring.push_back(packet);
            next += duration;
            if (ring.size() > warmUpPackets) {
                av_packet_free(&ring.front());
                ring.pop_front();
                dropped = true;
            }
        }
        if (dropped)
            avcodec_flush_buffers(m_codec);
        m_pending.clear();
        m_pendingOffset = 0;
        for (AVPacket*& packet : ring) {
            decodePacket(packet, false);
            av_packet_free(&packet);
        }
        m_position = next;
        if (holding) {
            decodePacket(holding, true);
            av_packet_free(&holding);
        } else {
            m_draining = true;
            avcodec_send_packet(m_codec, nullptr);
        }
    }

    // Sends one packet and takes every frame it gives, into m_pending when keep is set.
    void decodePacket(AVPacket* packet, bool keep)
    {
        if (avcodec_send_packet(m_codec, packet) < 0)
            return;
        while (avcodec_receive_frame(m_codec, m_frame) == 0) {
            if (keep)
                appendFrame();
            av_frame_unref(m_frame);
        }
    }

    OpenOutcome openDecoder()
    {
        m_position = 0;
        m_pending.clear();
        m_pendingWide.clear();
        m_pendingOffset = 0;
        m_draining = false;
        m_finished = false;
        m_error.clear();
        const QByteArray file = QFile::encodeName(m_path);
        int result = avformat_open_input(&m_format, file.constData(), nullptr, nullptr);
        if (result < 0) {
            if (result == AVERROR(ENOENT) || result == AVERROR(EACCES))
                return OpenOutcome::failed(AudioFile::ErrorNotFound, QStringLiteral("not a readable audio file"));
            // An MP4 file is written with its index (moov) last as a rule: one cut short has none.
            if (startsAsMp4(m_path))
                return OpenOutcome::failed(AudioFile::ErrorCorrupt,
                                           QStringLiteral("damaged or truncated: the M4A file has no readable index"));
            return OpenOutcome::failed(AudioFile::ErrorUnsupported, QStringLiteral("not a readable audio file"));
        }
        if (avformat_find_stream_info(m_format, nullptr) < 0)
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("damaged file"));
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            return OpenOutcome::failed(AudioFile::ErrorUnsupported, QStringLiteral("no audio stream we can decode"));
        AVStream* stream = m_format->streams[m_stream];
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0
            || avcodec_open2(m_codec, codec, nullptr) < 0)
            return OpenOutcome::failed(AudioFile::ErrorUnsupported, QStringLiteral("cannot start the decoder"));
        const int fileChannels = m_codec->ch_layout.nb_channels;
        if (m_codec->sample_rate < 1 || fileChannels < 1)
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("no sample rate or channels"));
        m_fileFormat = {m_codec->sample_rate, fileChannels};
        m_channels = fileChannels <= m_keepChannels ? fileChannels : 2;
        m_formatName = nameOfFormat(m_format, m_codec->codec_id);
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(m_codec->codec_id);
        m_wide = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) && !(descriptor->props & AV_CODEC_PROP_LOSSY)
                 && qMax(m_codec->bits_per_raw_sample, stream->codecpar->bits_per_raw_sample) > 16;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_packet || !m_frame)
            return OpenOutcome::failed(AudioFile::ErrorUnsupported, QStringLiteral("out of memory"));

        m_length = -1;
        if (m_codec->codec_id == AV_CODEC_ID_MP3)
            m_length = mp3TaggedLength(m_path);
        if (m_length < 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            m_length = av_rescale_q(stream->duration, stream->time_base, AVRational{1, m_codec->sample_rate});
        if (m_length < 0 && m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            m_length = av_rescale_q(m_format->duration, AV_TIME_BASE_Q, AVRational{1, m_codec->sample_rate});
        m_length = qMax<qint64>(0, m_length);
        // An MP4 file records its exact length (mdhd less the edit's delay), but FFmpeg's decoder leaves
        // the encoder's padding after it in the last frame (AAC): the data is cut at that length.
        m_trimmedLength = -1;
        if (std::strstr(m_format->iformat->name, "mp4")) {
            const qint64 exact = mp4Length(m_path).framesAt(m_codec->sample_rate);
            if (exact >= 0)
                m_length = exact;
            if (exact >= 0 || stream->duration > 0)
                m_trimmedLength = m_length;
        }

        // A file that does not give one block of samples is not an audio file we can read.
        if (!decodeMore() && pendingValues() == 0)
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, m_error.isEmpty() ? QStringLiteral("no audio data")
                                                                                   : m_error);
        return OpenOutcome::opened();
    }

    bool setUpResampler(const AVFrame* frame)
    {
        swr_free(&m_swr);
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels ? frame->ch_layout.nb_channels
                                                                        : m_fileFormat.channels);
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        AVChannelLayout out{};
        if (in.nb_channels == m_channels)
            av_channel_layout_copy(&out, &in);
        else
            av_channel_layout_default(&out, m_channels);
        const int result = swr_alloc_set_opts2(&m_swr, &out, m_wide ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16,
                                               frame->sample_rate, &in,
                                               AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        m_swrFormat = frame->format;
        m_swrChannels = frame->ch_layout.nb_channels;
        return result >= 0 && swr_init(m_swr) >= 0;
    }

    // Appends the next decoded frame to m_pending. False at the end of the data (or on an error,
    // which ends the data and sets m_error).
    bool decodeMore()
    {
        if (m_pendingOffset >= pendingValues()) {
            m_pending.clear();
            m_pendingWide.clear();
            m_pendingOffset = 0;
        }
        int badPackets = 0;
        while (!m_finished) {
            const int received = avcodec_receive_frame(m_codec, m_frame);
            if (received == 0) {
                const bool ok = appendFrame();
                av_frame_unref(m_frame);
                if (!ok) {
                    m_finished = true;
                    return false;
                }
                return true;
            }
            if (received == AVERROR_EOF) {
                m_finished = true;
                break;
            }
            if (received != AVERROR(EAGAIN)) {
                m_error = QStringLiteral("audio data could not be decoded");
                m_finished = true;
                break;
            }
            if (m_draining) {
                m_finished = true;
                break;
            }
            const int readResult = av_read_frame(m_format, m_packet);
            if (readResult < 0) {
                if (readResult != AVERROR_EOF && !(m_format->pb && avio_feof(m_format->pb)))
                    m_error = QStringLiteral("read error");
                m_draining = true;
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_stream) {
                const int sent = avcodec_send_packet(m_codec, m_packet);
                // Damaged packets are skipped; a stream of nothing else is given up.
                if (sent < 0 && sent != AVERROR(EAGAIN) && ++badPackets > 100) {
                    m_error = QStringLiteral("audio data could not be decoded");
                    m_finished = true;
                }
            }
            av_packet_unref(m_packet);
        }
        return false;
    }

    bool appendFrame()
    {
        if (m_frame->nb_samples <= 0)
            return true;
        if (m_frame->sample_rate != m_fileFormat.rate) {
            m_error = QStringLiteral("the sample rate changes inside the file");
            return false;
        }
        if (!m_swr || m_frame->format != m_swrFormat || m_frame->ch_layout.nb_channels != m_swrChannels) {
            if (!setUpResampler(m_frame)) {
                m_error = QStringLiteral("cannot convert the samples");
                return false;
            }
        }
        const auto convertInto = [&](auto& pending) {
            const size_t start = pending.size();
            pending.resize(start + size_t(m_frame->nb_samples * m_channels));
            uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + start);
            const int converted = swr_convert(m_swr, &out, m_frame->nb_samples,
                                              const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
            pending.resize(start + size_t(qMax(0, converted) * m_channels));
            return converted >= 0;
        };
        return m_wide ? convertInto(m_pendingWide) : convertInto(m_pending);
    }

    void close()
    {
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    QString m_path;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    int m_swrFormat = -1;
    int m_swrChannels = 0;
    StreamFormat m_fileFormat;
    int m_channels = 0;
    qint64 m_length = 0;
    qint64 m_trimmedLength = -1;  // frames delivered at most, when the container records them exactly
    qint64 m_position = 0;
    QString m_formatName;
    bool m_wide = false;              // a lossless stream of more than 16 bits: decoded into m_pendingWide
    std::vector<qint16> m_pending;    // decoded, converted samples not yet handed out
    std::vector<qint32> m_pendingWide;
    size_t m_pendingOffset = 0;
    bool m_draining = false;
    bool m_finished = false;
    QString m_error;
};

} // namespace

} // namespace tonvera::audiofile

extern "C" Q_DECL_EXPORT tonvera::audiofile::AudioReader* tonvera_make_ffmpeg_reader()
{
    av_log_set_level(AV_LOG_QUIET);  // failures reach the caller as results, not as log lines
    return new tonvera::audiofile::FfmpegReader;
}
