// FLAC in stretches. FLAC frames stand alone, so a stretch needs no pre-roll: each stretch's encoder
// (the FLAC writer's settings) encodes exactly its frames, which begin on a block boundary, and the joiner
// renumbers their headers (the frame number and the header's and frame's CRCs) into one stream after
// the first stretch's metadata, whose STREAMINFO it finishes: total samples, smallest and largest frame,
// and the MD5 of the whole audio, taken over the stretches' samples in order.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/FlacSamples.h"
#include "components/audiofile/Stretches.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstdint>
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

namespace tonvera::audiofile {

namespace {

// FLAC's frame-header CRC-8: polynomial 0x07, initial 0, most significant bit first, taken over
// the header bytes up to but not including the CRC byte.
quint8 crc8(const uint8_t* data, size_t size)
{
    quint8 crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80) ? quint8((crc << 1) ^ 0x07) : quint8(crc << 1);
    }
    return crc;
}

// FLAC's frame-footer CRC-16: polynomial 0x8005, initial 0, unreflected, taken over the whole
// frame except its last two bytes.
quint16 crc16(const uint8_t* data, size_t size)
{
    quint16 crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= quint16(data[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x8005) : quint16(crc << 1);
    }
    return crc;
}

// FLAC's UTF-8-like coding of a frame number.
void appendCodedNumber(std::vector<uint8_t>& out, quint64 value)
{
    if (value < 0x80) {
        out.push_back(uint8_t(value));
        return;
    }
    // With c continuation bytes the lead byte keeps 6 - c bits, so the number holds 6 + 5c bits.
    // For example, 200 needs one continuation byte, because it is below 2048.
    int continuation = 1;
    while (value >= (quint64(1) << (6 + 5 * continuation)))   // bits the first byte and the others hold
        ++continuation;
    // The cast keeps the low byte of 0xFF00 >> (c + 1), which is c + 1 leading ones, so 0xC0 for c
    // = 1. For 200 this gives 0xC0 | 3 = 0xC3, followed by 0x80 | 8 = 0x88.
    out.push_back(uint8_t((0xFF00 >> (continuation + 1)) | (value >> (6 * continuation))));
    for (int i = continuation - 1; i >= 0; --i)
        out.push_back(uint8_t(0x80 | ((value >> (6 * i)) & 0x3F)));
}

// The length of the coded number starting with first.
int codedNumberBytes(uint8_t first)
{
    int ones = 0;
    while (ones < 8 && (first & (0x80 >> ones)))
        ++ones;
    // A lead byte with no leading one is a single-byte number, such as 0x00 to 0x7F. Otherwise the
    // count of leading ones is the total length, so 0xC3 gives 2.
    return ones == 0 ? 1 : ones;
}

// The encoder the FLAC writer would make for format at level, not yet initialised; null when libFLAC refuses.
FLAC__StreamEncoder* newEncoder(StreamFormat format, int level)
{
    // The caller owns the returned encoder and must delete it. On any refused setting it is
    // deleted here instead.
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder && FLAC__stream_encoder_set_channels(encoder, unsigned(format.channels))
        && FLAC__stream_encoder_set_bits_per_sample(encoder, unsigned(format.bits))
        && FLAC__stream_encoder_set_sample_rate(encoder, unsigned(format.rate))
        && FLAC__stream_encoder_set_compression_level(encoder, unsigned(level)))
        return encoder;
    if (encoder)
        FLAC__stream_encoder_delete(encoder);
    return nullptr;
}

// Encodes one stretch into memory. It keeps each frame's place, the first stretch's metadata bytes
// and the samples for the MD5, so that FlacJoiner can rebuild one stream from them.
class FlacStretch : public StretchEncoder {
public:
    FlacStretch(StreamFormat format, int level, qint64 blockSize, qint64 begin, qint64 end, bool first)
        : m_format(format), m_begin(begin), m_end(end), m_first(first)
    {
        m_encoder = newEncoder(format, level);
        // Every stretch is given the same fixed block size, which is also the joiner's grid. That
        // makes frame boundaries agree across stretches. On any failure m_ok stays false, and
        // write and finish then report the encoder failure.
        if (!m_encoder || !FLAC__stream_encoder_set_blocksize(m_encoder, unsigned(blockSize)))
            return;
        // The first stretch's metadata heads the file: room for tags as the FLAC writer leaves it.
        m_padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
        if (m_padding)
            m_padding->length = 8192;
        // Only a write callback is given, with no seek or tell. libFLAC therefore cannot go back
        // to finish STREAMINFO, and FlacJoiner::finish does that in the file.
        m_ok = m_padding && FLAC__stream_encoder_set_metadata(m_encoder, &m_padding, 1)
               && FLAC__stream_encoder_init_stream(m_encoder, &FlacStretch::onWrite, nullptr, nullptr, nullptr, this)
                      == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    }
    // The padding block is kept until here because libFLAC refers to the metadata blocks until its
    // finish.
    ~FlacStretch() override
    {
        if (m_encoder)
            FLAC__stream_encoder_delete(m_encoder);
        if (m_padding)
            FLAC__metadata_object_delete(m_padding);
    }

    // No pre-roll: the feed is exactly the stretch, since its frames depend on no earlier samples.
    qint64 feedBegin() const override { return m_begin; }
    qint64 feedEnd() const override { return m_end; }

    bool write(const qint16* samples, qint64 frames, QString* why) override
    {
        // frames * channels interleaved samples are converted into m_buffer, which encode then
        // uses both for the MD5 bytes and for libFLAC.
        toFlacSamples(samples, size_t(frames * m_format.channels), m_format.bits, m_buffer);
        return encode(frames, why);
    }

    bool writeWide(const qint32* samples, qint64 frames, QString* why) override
    {
        toFlacSamples(samples, size_t(frames * m_format.channels), m_format.bits, m_buffer);
        return encode(frames, why);
    }

    // This flushes the last partial block as a final, possibly shorter frame.
    bool finish(QString* why) override
    {
        if (m_ok && FLAC__stream_encoder_finish(m_encoder))
            return true;
        *why = QStringLiteral("the FLAC encoder failed");
        return false;
    }

    const std::vector<uint8_t>& metadata() const { return m_metadata; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // Each pair is one frame's byte offset in bytes() and its length, in encoding order.
    const std::vector<std::pair<size_t, size_t>>& frames() const { return m_frames; }   // offset, size
    // This stretch's share of the MD5 input. The joiner hashes these shares in append order.
    const QByteArray& signal() const { return m_signal; }

private:
    bool encode(qint64 frames, QString* why)
    {
        // The samples as the MD5 signature takes them: little-endian, bytes enough for the bits.
        const int width = (m_format.bits + 7) / 8;
        // The width is 2 bytes for 16 bits and 3 for 24. For example, the 24-bit sample -2 is
        // stored as FE FF FF. The samples are appended even when encoding then fails.
        const qsizetype at = m_signal.size();
        m_signal.resize(at + qsizetype(m_buffer.size()) * width);
        char* to = m_signal.data() + at;
        for (FLAC__int32 sample : m_buffer)
            for (int b = 0; b < width; ++b)
                *to++ = char((sample >> (8 * b)) & 0xFF);
        if (m_ok && FLAC__stream_encoder_process_interleaved(m_encoder, m_buffer.data(), unsigned(frames)))
            return true;
        *why = QStringLiteral("the FLAC encoder failed");
        return false;
    }

    static FLAC__StreamEncoderWriteStatus onWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                  unsigned samples, unsigned, void* data)
    {
        auto* self = static_cast<FlacStretch*>(data);
        // libFLAC reports metadata writes with zero samples. Every stretch writes its own
        // metadata, but only the first stretch's is kept.
        if (samples == 0) {   // metadata
            if (self->m_first)
                self->m_metadata.insert(self->m_metadata.end(), buffer, buffer + bytes);
        } else {
            // Each call that carries samples is recorded as one frame, at the current end of
            // m_bytes.
            self->m_frames.emplace_back(self->m_bytes.size(), bytes);
            self->m_bytes.insert(self->m_bytes.end(), buffer, buffer + bytes);
        }
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    StreamFormat m_format;
    qint64 m_begin, m_end;
    bool m_first;
    bool m_ok = false;
    FLAC__StreamEncoder* m_encoder = nullptr;
    FLAC__StreamMetadata* m_padding = nullptr;
    std::vector<FLAC__int32> m_buffer;
    std::vector<uint8_t> m_metadata;
    std::vector<uint8_t> m_bytes;
    std::vector<std::pair<size_t, size_t>> m_frames;
    QByteArray m_signal;
};

// Writes the joined file. The first stretch's metadata comes first, then the renumbered frames of
// every stretch in append order, and finish rewrites the 42-byte head with the totals.
class FlacJoiner : public StretchJoiner {
public:
    FlacJoiner(StreamFormat format, int level, qint64 blockSize, qint64 length)
        : m_format(format), m_level(level), m_blockSize(blockSize), m_length(length)
    {
    }

    bool open(const QString& path, QString* why)
    {
        if (m_out.open(path))
            return true;
        *why = QStringLiteral("cannot create the file: %1").arg(m_out.errorString());
        return false;
    }

    qint64 grid() const override { return m_blockSize; }

    std::unique_ptr<StretchEncoder> stretch(qint64 begin, qint64 end) override
    {
        // Only the stretch starting at sample 0 keeps its metadata.
        return std::make_unique<FlacStretch>(m_format, m_level, m_blockSize, begin, end, begin == 0);
    }

    Appended append(std::unique_ptr<StretchEncoder> next, QString* why) override
    {
        // next must be a FlacStretch made by this joiner's stretch().
        const auto& stretch = static_cast<const FlacStretch&>(*next);
        // A frame number of zero means nothing has been joined yet, so this is the first stretch.
        if (m_frameNumber == 0) {
            // The check requires at least 42 bytes, and the first block's type bits (byte 4,
            // ignoring the last-block flag) must be 0, which marks STREAMINFO.
            m_metadata = stretch.metadata();
            // STREAMINFO first, whole: "fLaC", its block header, 34 bytes.
            if (m_metadata.size() < 42 || (m_metadata[4] & 0x7F) != 0) {
                *why = QStringLiteral("the FLAC stretches could not be joined");
                return Appended::Unjoinable;
            }
            if (!writeBytes(m_metadata.data(), m_metadata.size(), why))
                return Appended::WriteFailed;
        }
        // The hash and the frame numbers both follow call order, so stretches must be appended in
        // stream order.
        m_signature.addData(stretch.signal());
        std::vector<uint8_t> frame;
        for (const auto& [offset, size] : stretch.frames()) {
            const uint8_t* old = stretch.bytes().data() + offset;
            // numbered is the offset just past the frame's own number, which starts at byte 4
            // after the sync, blocking, block-size/rate and channel/bit bytes.
            const size_t numbered = 4 + size_t(codedNumberBytes(old[4]));
            size_t extra = 0;   // the block size and rate the header carries after the number
            const int blockCode = old[2] >> 4, rateCode = old[2] & 0x0F;
            // Block-size code 6 adds an 8-bit value and code 7 a 16-bit one. Rate code 12 adds 8
            // bits, and codes 13 and 14 add 16 bits.
            extra += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
            extra += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
            frame.assign(old, old + 4);
            // The new number may be longer than the old one. For example, stretch-local frame 0
            // becomes 1 byte, but frame 200 takes 2 bytes, so the frame grows by one byte.
            appendCodedNumber(frame, m_frameNumber++);
            frame.insert(frame.end(), old + numbered, old + numbered + extra);
            // The CRC-8 is taken over the rebuilt header. The old CRC byte at numbered + extra is
            // skipped just below.
            frame.push_back(crc8(frame.data(), frame.size()));
            // The subframes are copied without the old two-byte CRC-16 footer.
            frame.insert(frame.end(), old + numbered + extra + 1, old + size - 2);
            const quint16 crc = crc16(frame.data(), frame.size());
            frame.push_back(uint8_t(crc >> 8));
            frame.push_back(uint8_t(crc & 0xFF));
            // The smallest and largest sizes are taken from the rewritten frames, since
            // renumbering can change a frame's size.
            m_smallest = qMin(m_smallest, frame.size());
            m_largest = qMax(m_largest, frame.size());
            if (!writeBytes(frame.data(), frame.size(), why))
                return Appended::WriteFailed;
        }
        return Appended::Joined;
    }

    bool finish(QString* why) override
    {
        // info points at the STREAMINFO body, just past "fLaC" and the 4-byte block header.
        uint8_t* info = m_metadata.data() + 8;
        const auto put = [](uint8_t* at, quint64 value, int bytes) {
            for (int i = bytes - 1; i >= 0; --i, value >>= 8)
                at[i] = uint8_t(value & 0xFF);
        };
        // Minimum and maximum frame sizes are 24-bit big-endian values at body offsets 4 and 7.
        put(info + 4, m_smallest, 3);
        put(info + 7, m_largest, 3);
        // The 36-bit sample count keeps the high nibble of byte 13, which holds the bit depth. For
        // example, a length of 2^32 + 5 puts 1 in that byte's low nibble and 00 00 00 05 in bytes
        // 14 to 17.
        info[13] = uint8_t((info[13] & 0xF0) | ((quint64(m_length) >> 32) & 0x0F));
        put(info + 14, quint64(m_length) & 0xFFFFFFFF, 4);
        const QByteArray md5 = m_signature.result();
        std::copy(md5.begin(), md5.end(), info + 18);
        // Only the 42-byte head is rewritten in place. The padding and all frames already lie in
        // the file.
        if (m_out.writeAt(0, m_metadata.data(), 42) && m_out.close())
            return true;
        *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
        return false;
    }

private:
    bool writeBytes(const uint8_t* data, size_t size, QString* why)
    {
        if (m_out.write(data, size))
            return true;
        *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
        return false;
    }

    StreamFormat m_format;
    int m_level;
    qint64 m_blockSize;
    qint64 m_length;
    ByteOutput m_out;
    std::vector<uint8_t> m_metadata;   // the first stretch's, which heads the file
    // This counts frames over all stretches joined so far, and it is the next frame's number.
    quint64 m_frameNumber = 0;
    // SIZE_MAX and 0 start the minimum and maximum, so the first frame sets both.
    size_t m_smallest = SIZE_MAX, m_largest = 0;
    QCryptographicHash m_signature{QCryptographicHash::Md5};
};

} // namespace

std::unique_ptr<StretchJoiner> makeFlacJoiner(const QString& path, StreamFormat input, qint64 length,
                                              const WriterSettings& settings, QString* why)
{
    // The 16- or 24-bit choice matches FlacWriter's, so the stretched file has the same format.
    const StreamFormat format{input.rate, input.channels, input.bits > 16 ? 24 : 16};
    const int level = settings.flac.level;
    // A level out of range gives no probe, and so the same refusal as a format libFLAC rejects.
    FLAC__StreamEncoder* probe = level >= FlacLevelMin && level <= FlacLevelMax ? newEncoder(format, level) : nullptr;
    if (!probe) {
        *why = QStringLiteral("FLAC does not take %1 Hz, %2 channels").arg(format.rate).arg(format.channels);
        return nullptr;
    }
    // The level's block size; libFLAC leaves 0 for its choice at start, which goes by the LPC order.
    qint64 blockSize = FLAC__stream_encoder_get_blocksize(probe);
    if (blockSize == 0)
        blockSize = FLAC__stream_encoder_get_max_lpc_order(probe) == 0 ? 1152 : 4096;
    // The probe is never initialised. It is only used to read the settings that the level implies.
    FLAC__stream_encoder_delete(probe);
    auto joiner = std::make_unique<FlacJoiner>(format, level, blockSize, length);
    if (!joiner->open(path, why))
        return nullptr;
    return joiner;
}

} // namespace tonvera::audiofile
