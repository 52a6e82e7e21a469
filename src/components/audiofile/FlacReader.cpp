// FLAC reading through libFLAC: exact length from STREAMINFO and sample-exact seeking. 8- to 16-bit
// files are delivered as 16-bit, wider ones also as 24-bit wide samples. The channels are the frames'
// (a STREAMINFO that claims others is not believed); files of more than the channels to keep go to the
// FFmpeg reader, which mixes them down.
// Damage: frames libFLAC drops or cannot sync on are counted, and a file decoded whole from its start
// is checked against the MD5 signature of STREAMINFO, as flac -d does.
#include "components/audiofile/AudioBackends.h"
#include "components/audiofile/AudioFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <FLAC/stream_decoder.h>

namespace tonvera::audiofile {

namespace {

class FlacReader : public AudioReader {
public:
    ~FlacReader() override
    {
        if (m_decoder)
            FLAC__stream_decoder_delete(m_decoder);  // closes the file when it was handed over
        else if (m_file)
            std::fclose(m_file);
    }

    OpenOutcome open(const QString& path) override
    {
        m_file = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!m_file)
            return OpenOutcome::failed(AudioFile::ErrorNotFound, QStringLiteral("cannot open the file"));
        char magic[4] = {};
        const bool flac = std::fread(magic, 1, 4, m_file) == 4 && std::memcmp(magic, "fLaC", 4) == 0;
        std::rewind(m_file);
        if (!flac)
            return OpenOutcome::notMine();  // an ID3-tagged or misnamed file: FFmpeg may still know it
        m_decoder = FLAC__stream_decoder_new();
        if (!m_decoder)
            return OpenOutcome::failed(AudioFile::ErrorUnsupported, QStringLiteral("out of memory"));
        if (FLAC__stream_decoder_init_FILE(m_decoder, m_file, &FlacReader::onWrite, &FlacReader::onMetadata,
                                           &FlacReader::onError, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            return OpenOutcome::failed(AudioFile::ErrorUnsupported, QStringLiteral("cannot start the FLAC decoder"));
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(m_decoder) || m_format.rate == 0)
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("damaged FLAC header"));
        if (m_fileBits < 4 || m_fileBits > 32)
            return OpenOutcome::failed(AudioFile::ErrorCorrupt, QStringLiteral("damaged FLAC header"));
        // The first frame tells the channels the audio holds; it stays pending for the first read.
        m_firstFrame = true;
        decodeMore();
        m_firstFrame = false;
        if (m_format.channels > m_keepChannels)
            return OpenOutcome::notMine();
        return OpenOutcome::opened();
    }

    QString formatName() const override { return QStringLiteral("FLAC"); }
    StreamFormat fileFormat() const override { return m_format; }
    int channels() const override { return m_format.channels; }
    qint64 length() const override { return m_length; }
    int sampleBits() const override { return m_fileBits > 16 ? 24 : 16; }
    QString error() const override { return m_error; }

    QString damage() const override
    {
        QStringList found;
        if (m_damagedFrames > 0)
            found << QStringLiteral("%1 damaged FLAC frame(s) (%2)").arg(m_damagedFrames).arg(m_firstDamage);
        if (m_md5Mismatch)
            found << QStringLiteral("the decoded audio does not match the file's MD5 signature");
        return found.join(QStringLiteral("; "));
    }

    qint64 read(qint16* out, qint64 frames) override
    {
        return take(out, frames, [shift = m_fileBits - 16](FLAC__int32 v) {
            return qint16(shift >= 0 ? v >> shift : v * (1 << -shift));
        });
    }

    qint64 readWide(qint32* out, qint64 frames) override
    {
        return take(out, frames, [shift = m_fileBits - 24](FLAC__int32 v) {
            return qint32(shift >= 0 ? v >> shift : v * (1 << -shift));
        });
    }

    qint64 seek(qint64 frame) override
    {
        const qint64 target = qBound<qint64>(0, frame, m_length);
        m_pending.clear();
        m_pendingOffset = 0;
        // Only a decode from the very start covers what the signature signs.
        m_md5.reset();
        m_md5Running = target == 0;
        if (target >= m_length && m_length > 0) {
            m_position = m_length;
            m_ended = true;
            return m_position;
        }
        m_ended = false;
        if (!FLAC__stream_decoder_seek_absolute(m_decoder, FLAC__uint64(target))) {
            // A failed seek leaves the decoder needing a flush; the data then runs on from the start.
            FLAC__stream_decoder_flush(m_decoder);
            FLAC__stream_decoder_reset(m_decoder);
            m_position = 0;
            m_pending.clear();
            return 0;
        }
        m_position = target;
        return target;
    }

private:
    // Hands out decoded frames, decoding more as needed; convert maps a file sample to an output one.
    template <class Sample, class Convert>
    qint64 take(Sample* out, qint64 frames, Convert convert)
    {
        const qint64 done = takeDecoded(m_pending, m_pendingOffset, m_format.channels, out, frames, convert,
                                        [this] { return decodeMore(); });
        m_position += done;
        return done;
    }

    bool decodeMore()
    {
        m_pending.clear();
        m_pendingOffset = 0;
        while (m_pending.empty() && !m_ended) {
            if (!FLAC__stream_decoder_process_single(m_decoder)) {
                if (m_error.isEmpty())
                    m_error = QStringLiteral("damaged FLAC data");
                m_ended = true;
                break;
            }
            const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(m_decoder);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM) {
                m_ended = true;
                checkSignature();
            }
            else if (state > FLAC__STREAM_DECODER_END_OF_STREAM) {
                m_error = QStringLiteral("damaged FLAC data");
                m_ended = true;
            }
        }
        return !m_pending.empty();
    }

    // At the end of a decode from the start: the audio against the signature (all zero: none recorded).
    void checkSignature()
    {
        const bool recorded = std::any_of(std::begin(m_signature), std::end(m_signature), [](FLAC__byte b) { return b != 0; });
        if (m_md5Running && recorded)
            m_md5Mismatch = m_md5.result() != QByteArray(reinterpret_cast<const char*>(m_signature), 16);
        m_md5Running = false;
    }

    // The samples as the signature signs them: little-endian, in whole bytes, channels interleaved.
    void addToSignature(const FLAC__Frame* frame, const FLAC__int32* const buffer[])
    {
        const int bytes = (m_fileBits + 7) / 8;
        const unsigned channels = frame->header.channels;
        m_signatureBytes.resize(size_t(frame->header.blocksize) * channels * size_t(bytes));
        char* to = m_signatureBytes.data();
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            for (unsigned c = 0; c < channels; ++c) {
                const quint32 v = quint32(buffer[c][i]);
                for (int b = 0; b < bytes; ++b)
                    *to++ = char(v >> (8 * b));
            }
        m_md5.addData(QByteArrayView(m_signatureBytes.data(), qsizetype(m_signatureBytes.size())));
    }

    static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* data)
    {
        auto* self = static_cast<FlacReader*>(data);
        if (self->m_firstFrame)
            self->m_format.channels = int(frame->header.channels);
        const int channels = self->m_format.channels;
        if (int(frame->header.channels) != channels || int(frame->header.bits_per_sample) != self->m_fileBits) {
            self->m_error = QStringLiteral("the FLAC stream changes its format");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const unsigned blocksize = frame->header.blocksize;
        const size_t start = self->m_pending.size();
        self->m_pending.resize(start + size_t(blocksize) * size_t(channels));
        FLAC__int32* to = self->m_pending.data() + start;
        for (unsigned i = 0; i < blocksize; ++i)
            for (int c = 0; c < channels; ++c)
                *to++ = buffer[c][i];
        if (self->m_md5Running)
            self->addToSignature(frame, buffer);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        auto* self = static_cast<FlacReader*>(data);
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        self->m_format = {int(info.sample_rate), int(info.channels)};
        self->m_fileBits = int(info.bits_per_sample);
        self->m_length = qint64(info.total_samples);
        std::copy(std::begin(info.md5sum), std::end(info.md5sum), std::begin(self->m_signature));
    }

    // A lost sync or a bad CRC: libFLAC drops the frame (or gives silence for it) and goes on with the
    // next one it finds; the damage is counted.
    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
    {
        auto* self = static_cast<FlacReader*>(data);
        if (self->m_damagedFrames++ > 0)
            return;
        switch (status) {
        case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC: self->m_firstDamage = QStringLiteral("lost sync"); break;
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER: self->m_firstDamage = QStringLiteral("bad frame header"); break;
        case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH: self->m_firstDamage = QStringLiteral("CRC error"); break;
        default: self->m_firstDamage = QStringLiteral("unreadable data"); break;
        }
    }

    FILE* m_file = nullptr;
    FLAC__StreamDecoder* m_decoder = nullptr;
    StreamFormat m_format;
    int m_fileBits = 0;
    qint64 m_length = 0;
    qint64 m_position = 0;
    std::vector<FLAC__int32> m_pending;   // decoded frames not yet handed out, interleaved
    size_t m_pendingOffset = 0;
    bool m_ended = false;
    bool m_firstFrame = false;     // the frame being decoded sets the channels
    QString m_error;
    int m_damagedFrames = 0;
    QString m_firstDamage;         // the kind of the first damage met
    FLAC__byte m_signature[16] = {};
    QCryptographicHash m_md5{QCryptographicHash::Md5};
    bool m_md5Running = true;      // every frame so far was decoded from the start, in order
    bool m_md5Mismatch = false;
    std::vector<char> m_signatureBytes;
};

} // namespace

std::unique_ptr<AudioReader> makeFlacReader() { return std::make_unique<FlacReader>(); }

} // namespace tonvera::audiofile
