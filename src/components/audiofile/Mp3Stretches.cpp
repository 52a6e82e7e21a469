// MP3 in stretches. Every stretch's encoder has the MP3 writer's settings and is fed from a frame
// boundary, so its frames lie on the same grid as one encoder's over the whole input (frame j decodes the
// input's frames [j * 1152 - delay, ...), 576 for MPEG-2). A stretch keeps its frames from its begin on;
// the frames of its pre-roll before that only prime its encoder. Frames of independent encoders join
// where the bit reservoir allows it: at the seam, the first kept frame of the next stretch reaches back
// main_data_begin bytes into the frames before it, which must be free (after the main data of the last
// frame kept from the previous stretch) in the previous stretch's frames; the bytes it reaches back for
// are copied there from its own pre-roll. The seam is searched from the nominal frame on into the
// previous stretch's post-roll; from the seam on, every frame keeps its encoder's bytes, so it fits as
// it did there. The first stretch's encoder writes the LAME info tag, which is finished for the whole
// stream: frame count, size, seek table, encoder delay and padding, music length and CRCs.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/Stretches.h"
#include "components/lame/Mp3Encoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tonvera::audiofile {

namespace {

constexpr int PreRollFrames = 12;    // MP3 frames a stretch is fed before the first one it keeps
constexpr int PostRollFrames = 12;   // and after its last
constexpr int FlushedFrames = 3;     // the last frames of a feed, which the encoder's flush pads with silence

struct FrameHeader {
    bool mpeg1 = true;
    bool mono = false;
    bool crc = false;
    int size = 0;   // bytes, header included
};

// A layer III frame header at h; nullopt for anything else.
std::optional<FrameHeader> parseHeader(const uint8_t* h, size_t available)
{
    if (available < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (h[1] >> 3) & 3;   // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h[1] >> 1) & 3;     // 1: layer III
    const int bitRateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr int mpeg1Rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int mpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int sampleRates[] = {44100, 48000, 32000};
    FrameHeader header;
    header.mpeg1 = version == 3;
    const int rate = sampleRates[rateIndex] >> (header.mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int kbps = (header.mpeg1 ? mpeg1Rates : mpeg2Rates)[bitRateIndex];
    header.size = (header.mpeg1 ? 144000 : 72000) * kbps / rate + ((h[2] >> 1) & 1);
    header.mono = (h[3] >> 6) == 3;
    header.crc = (h[1] & 1) == 0;
    return header;
}

int sideInfoBytes(const FrameHeader& h) { return h.mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17); }

// Reads count bits (at most 16) from bit position at of data, most significant first.
int bitsAt(const uint8_t* data, int at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i, ++at)
        value = (value << 1) | ((data[at / 8] >> (7 - at % 8)) & 1);
    return value;
}

// One frame of an encoded stretch, and where its main data lies in the stretch's main data stream (the
// frames' bytes after header and side information, one after the other).
struct Mp3Frame {
    size_t offset = 0;      // of its header in the stretch's bytes
    int size = 0;
    int payload = 0;        // where its main data part begins, from offset
    int dataBegin = 0;      // main_data_begin: bytes of its main data in the frames before it
    int dataBytes = 0;      // the length of its main data
    qint64 stream = 0;      // where its main data part begins in the main data stream
    qint64 dataEnd() const { return stream - dataBegin + dataBytes; }
};

std::optional<std::vector<Mp3Frame>> parseFrames(const std::vector<uint8_t>& bytes)
{
    std::vector<Mp3Frame> frames;
    qint64 stream = 0;
    for (size_t at = 0; at < bytes.size();) {
        const std::optional<FrameHeader> h = parseHeader(bytes.data() + at, bytes.size() - at);
        if (!h || at + size_t(h->size) > bytes.size())
            return std::nullopt;
        Mp3Frame f;
        f.offset = at;
        f.size = h->size;
        const uint8_t* side = bytes.data() + at + 4 + (h->crc ? 2 : 0);
        f.payload = 4 + (h->crc ? 2 : 0) + sideInfoBytes(*h);
        const int channels = h->mono ? 1 : 2;
        int bit = h->mpeg1 ? 9 + (h->mono ? 5 : 3) + 4 * channels : 8 + (h->mono ? 1 : 2);
        f.dataBegin = bitsAt(side, 0, h->mpeg1 ? 9 : 8);
        int dataBits = 0;
        for (int granule = 0; granule < (h->mpeg1 ? 2 : 1) * channels; ++granule) {
            dataBits += bitsAt(side, bit, 12);
            bit += h->mpeg1 ? 59 : 63;
        }
        f.dataBytes = (dataBits + 7) / 8;
        f.stream = stream;
        stream += f.size - f.payload;
        frames.push_back(f);
        at += size_t(h->size);
    }
    return frames;
}

// CRC-16 (polynomial 0x8005, reflected, initial 0) as the LAME tag's music and tag CRCs use it.
quint16 crc16(quint16 crc, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

void putBigEndian(uint8_t* at, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = uint8_t(value & 0xFF);
}

class Mp3Stretch : public StretchEncoder {
public:
    Mp3Stretch(const lame::Mp3EncoderConfig& config, StreamFormat input, StreamFormat encoded, qint64 begin,
               qint64 feedBegin, qint64 feedEnd)
        : m_inputChannels(input.channels), m_begin(begin), m_feedBegin(feedBegin), m_feedEnd(feedEnd),
          m_tagged(begin == 0)
    {
        lame::Mp3EncoderConfig own = config;
        own.infoTag = m_tagged;
        m_started = m_encoder.start(own) == lame::EncoderError::None;
        if (input.channels != encoded.channels)
            m_converter = std::make_unique<SampleConverter>(input, encoded);
    }

    qint64 feedBegin() const override { return m_feedBegin; }
    qint64 feedEnd() const override { return m_feedEnd; }

    bool write(const qint16* samples, qint64 frames, QString* why) override
    {
        if (m_converter) {
            m_converter->convert(samples, frames, m_converted);
            samples = m_converted.data();
        }
        if (m_started && m_encoder.encode(samples, frames, m_bytes) == lame::EncoderError::None)
            return true;
        *why = QStringLiteral("MP3 encoding failed");
        return false;
    }

    bool writeWide(const qint32* samples, qint64 frames, QString* why) override
    {
        m_narrowed.resize(size_t(frames) * size_t(m_inputChannels));
        for (size_t i = 0; i < m_narrowed.size(); ++i)
            m_narrowed[i] = narrow(samples[i]);
        return write(m_narrowed.data(), frames, why);
    }

    bool finish(QString* why) override
    {
        const bool flushed = m_started && m_encoder.finish(m_bytes) == lame::EncoderError::None;
        if (flushed && m_tagged)
            m_tag = m_encoder.infoTagFrame();
        m_encoder.close();
        std::optional<std::vector<Mp3Frame>> frames = flushed ? parseFrames(m_bytes) : std::nullopt;
        if (!frames || (m_tagged && (frames->empty() || m_tag.empty()))) {
            *why = QStringLiteral("MP3 encoding failed");
            return false;
        }
        m_frames = std::move(*frames);
        if (m_tagged)   // the info tag's place: the joiner writes the whole stream's
            m_frames.erase(m_frames.begin());
        return true;
    }

    qint64 begin() const { return m_begin; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t>& bytes() { return m_bytes; }
    const std::vector<Mp3Frame>& frames() const { return m_frames; }
    const std::vector<uint8_t>& tag() const { return m_tag; }

    // The byte of the stretch that holds byte at of its main data stream; null outside its frames.
    uint8_t* streamByte(qint64 at)
    {
        const auto next = std::upper_bound(m_frames.begin(), m_frames.end(), at,
                                           [](qint64 value, const Mp3Frame& f) { return value < f.stream; });
        if (next == m_frames.begin())
            return nullptr;
        const Mp3Frame& f = *std::prev(next);
        if (at - f.stream >= f.size - f.payload)
            return nullptr;
        return m_bytes.data() + f.offset + size_t(f.payload) + size_t(at - f.stream);
    }

private:
    lame::Mp3Encoder m_encoder;
    int m_inputChannels;
    std::unique_ptr<SampleConverter> m_converter;
    std::vector<qint16> m_converted;
    std::vector<qint16> m_narrowed;
    qint64 m_begin, m_feedBegin, m_feedEnd;
    bool m_tagged;
    bool m_started = false;
    std::vector<uint8_t> m_bytes;
    std::vector<Mp3Frame> m_frames;
    std::vector<uint8_t> m_tag;
};

class Mp3Joiner : public StretchJoiner {
public:
    Mp3Joiner(const lame::Mp3EncoderConfig& config, StreamFormat input, StreamFormat encoded, qint64 length)
        : m_config(config), m_input(input), m_encoded(encoded), m_length(length),
          m_frameSamples(config.mpeg1 ? 1152 : 576)
    {
    }
    bool open(const QString& path, QString* why)
    {
        if (m_out.open(path))
            return true;
        *why = QStringLiteral("cannot create the file: %1").arg(m_out.errorString());
        return false;
    }

    qint64 grid() const override { return m_frameSamples; }

    std::unique_ptr<StretchEncoder> stretch(qint64 begin, qint64 end) override
    {
        const qint64 feedBegin = qMax<qint64>(0, begin - PreRollFrames * m_frameSamples);
        const qint64 feedEnd = qMin(m_length, end + PostRollFrames * m_frameSamples);
        return std::make_unique<Mp3Stretch>(m_config, m_input, m_encoded, begin, feedBegin, feedEnd);
    }

    Appended append(std::unique_ptr<StretchEncoder> next, QString* why) override
    {
        std::unique_ptr<Mp3Stretch> stretch(static_cast<Mp3Stretch*>(next.release()));
        if (!m_held) {
            m_tag = stretch->tag();
            m_held = std::move(stretch);
            m_heldFrom = 0;
            // Its place; finish() writes it.
            return writeBytes(m_tag.data(), m_tag.size(), why) ? Appended::Joined : Appended::WriteFailed;
        }
        const std::optional<qint64> seam = seamWith(*stretch);
        if (!seam) {
            *why = QStringLiteral("the MP3 stretches could not be joined (bit reservoir)");
            return Appended::Unjoinable;
        }
        const qint64 heldEnd = *seam - firstFrame(*m_held);
        const qint64 nextFrom = *seam - firstFrame(*stretch);
        // The bytes the next stretch's first kept frame reaches back for, into the free end of the held frames.
        const Mp3Frame& first = stretch->frames()[size_t(nextFrom)];
        const Mp3Frame& last = m_held->frames()[size_t(heldEnd - 1)];
        const qint64 to = last.stream + last.size - last.payload;
        for (int i = 1; i <= first.dataBegin; ++i)
            *m_held->streamByte(to - i) = *stretch->streamByte(first.stream - i);
        if (!writeFrames(*m_held, m_heldFrom, heldEnd, why))
            return Appended::WriteFailed;
        m_held = std::move(stretch);
        m_heldFrom = nextFrom;
        return Appended::Joined;
    }

    bool finish(QString* why) override
    {
        if (!m_held || !writeFrames(*m_held, m_heldFrom, qint64(m_held->frames().size()), why))
            return false;
        m_held.reset();
        if (!finishTag()) {
            *why = QStringLiteral("the MP3 info tag could not be written");
            return false;
        }
        if (m_out.writeAt(0, m_tag.data(), m_tag.size()) && m_out.close())
            return true;
        *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
        return false;
    }

private:
    qint64 firstFrame(const Mp3Stretch& s) const { return s.feedBegin() / m_frameSamples; }

    // The first frame from the next stretch's begin on at which it can follow the held one: the held
    // stretch has clean frames up to there, the next one has the frame, and the main data that frame
    // reaches back for fits after the main data of the held frame before it.
    std::optional<qint64> seamWith(const Mp3Stretch& next) const
    {
        const qint64 heldFirst = firstFrame(*m_held);
        const qint64 nextFirst = firstFrame(next);
        const qint64 clean = m_held->feedEnd() / m_frameSamples - FlushedFrames;
        for (qint64 frame = next.begin() / m_frameSamples; frame < clean; ++frame) {
            const qint64 held = frame - heldFirst;
            const qint64 own = frame - nextFirst;
            if (held < qMax<qint64>(1, m_heldFrom + 1) || held >= qint64(m_held->frames().size()) || own < 0
                || own >= qint64(next.frames().size()))
                continue;
            const Mp3Frame& before = m_held->frames()[size_t(held - 1)];
            const Mp3Frame& first = next.frames()[size_t(own)];
            const qint64 free = before.stream + (before.size - before.payload) - before.dataEnd();
            if (first.dataBegin <= free && first.stream - first.dataBegin >= 0)
                return frame;
        }
        return std::nullopt;
    }

    bool writeFrames(const Mp3Stretch& s, qint64 from, qint64 to, QString* why)
    {
        for (qint64 i = from; i < to; ++i) {
            const Mp3Frame& f = s.frames()[size_t(i)];
            m_frameOffsets.push_back(m_written);
            m_musicCrc = crc16(m_musicCrc, s.bytes().data() + f.offset, size_t(f.size));
            if (!writeBytes(s.bytes().data() + f.offset, size_t(f.size), why))
                return false;
        }
        return true;
    }

    bool writeBytes(const uint8_t* data, size_t size, QString* why)
    {
        m_written += qint64(size);
        if (m_out.write(data, size))
            return true;
        *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
        return false;
    }

    // The first stretch's info tag made true for the whole stream; false when it is not LAME's.
    bool finishTag()
    {
        const std::optional<FrameHeader> h = parseHeader(m_tag.data(), m_tag.size());
        if (!h)
            return false;
        const size_t xing = 4 + (h->crc ? 2 : 0) + size_t(sideInfoBytes(*h));
        const size_t lame = xing + 120;
        if (m_tag.size() < lame + 36 || (std::memcmp(&m_tag[xing], "Info", 4) != 0 && std::memcmp(&m_tag[xing], "Xing", 4) != 0)
            || m_tag[xing + 7] != 0x0F || std::memcmp(&m_tag[lame], "LAME", 4) != 0)
            return false;
        const qint64 frames = qint64(m_frameOffsets.size());
        const int delay = (m_tag[lame + 21] << 4) | (m_tag[lame + 22] >> 4);
        const qint64 padding = frames * m_frameSamples - delay - m_length;
        if (padding < 0 || padding > 0xFFF)
            return false;
        putBigEndian(&m_tag[xing + 8], quint32(frames), 4);
        putBigEndian(&m_tag[xing + 12], quint32(m_written), 4);
        // The seek table: where each hundredth of the frames begins, in 256ths of the file.
        m_tag[xing + 16] = 0;
        for (int i = 1; i < 100; ++i) {
            const qint64 at = m_frameOffsets[size_t(qMin(frames - 1, i * frames / 100))];
            m_tag[xing + 16 + size_t(i)] = uint8_t(qMin<qint64>(255, 256 * at / m_written));
        }
        std::memset(&m_tag[lame + 11], 0, 8);   // peak and ReplayGain: the first stretch's only, not the stream's
        m_tag[lame + 22] = uint8_t((m_tag[lame + 22] & 0xF0) | (padding >> 8));
        m_tag[lame + 23] = uint8_t(padding & 0xFF);
        putBigEndian(&m_tag[lame + 28], quint32(m_written), 4);
        putBigEndian(&m_tag[lame + 32], m_musicCrc, 2);
        putBigEndian(&m_tag[lame + 34], crc16(0, m_tag.data(), lame + 34), 2);
        return true;
    }

    lame::Mp3EncoderConfig m_config;
    StreamFormat m_input, m_encoded;
    qint64 m_length;
    qint64 m_frameSamples;
    ByteOutput m_out;
    std::unique_ptr<Mp3Stretch> m_held;   // the last stretch appended, whose frames from m_heldFrom on are not written
    qint64 m_heldFrom = 0;
    std::vector<uint8_t> m_tag;
    std::vector<qint64> m_frameOffsets;   // of every audio frame written
    qint64 m_written = 0;
    quint16 m_musicCrc = 0;
};

} // namespace

std::unique_ptr<StretchJoiner> makeMp3Joiner(const QString& path, StreamFormat input, qint64 length,
                                             const WriterSettings& settings, QString* why)
{
    StreamFormat encoded;
    const lame::Mp3EncoderConfig config = mp3Config(settings.mp3, input, &encoded);
    if (encoded.rate != input.rate) {
        *why = QStringLiteral("the input is resampled");
        return nullptr;
    }
    if (!mp3Usable(settings.mp3) || lame::Mp3Encoder().start(config) != lame::EncoderError::None) {
        *why = mp3Refusal(settings.mp3, encoded);
        return nullptr;
    }
    auto joiner = std::make_unique<Mp3Joiner>(config, input, encoded, length);
    if (!joiner->open(path, why))
        return nullptr;
    return joiner;
}

} // namespace tonvera::audiofile
