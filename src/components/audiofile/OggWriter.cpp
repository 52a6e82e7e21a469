// Ogg Vorbis through libvorbisenc: an average bit rate (as oggenc -b does, without hard bit-rate
// management) or, with no bit rate, a quality setting.
#include "components/audiofile/AudioBackends.h"

#include <QRandomGenerator>
#include <vorbis/vorbisenc.h>

namespace tonvera::audiofile {

namespace {

// open() sets up libvorbis and writes the three header pages, write() feeds blocks, and finish()
// ends the stream; release() frees the libvorbis and libogg state exactly once.
class OggWriter : public AudioWriter {
public:
    ~OggWriter() override { abandon(); }

    bool open(const QString& path, StreamFormat input, const WriterSettings& settings, QString* why) override
    {
        const OggSettings& s = settings.ogg;
        // Positive rate or channel settings override the input format.
        m_format = {s.rate > 0 ? s.rate : input.rate, s.channels > 0 ? s.channels : input.channels};
        vorbis_info_init(&m_info);
        // The flag is set right after the init so release() clears m_info even when the setup
        // below fails.
        m_infoReady = true;
        int result = -1;
        // Only mono and stereo are set up; any other count leaves result at -1 and is refused.
        if (m_format.channels >= 1 && m_format.channels <= 2) {
            if (s.bitRateKbps > 0) {
                // Only the nominal rate is given (the minimum and maximum are -1), so 128 kbit/s
                // becomes 128000 here; the ctl with a null argument then switches hard bit-rate
                // management off.
                result = vorbis_encode_setup_managed(&m_info, m_format.channels, m_format.rate, -1,
                                                     long(s.bitRateKbps) * 1000, -1);
                if (result == 0)
                    result = vorbis_encode_ctl(&m_info, OV_ECTL_RATEMANAGE2_SET, nullptr);
            } else {
                result = vorbis_encode_setup_vbr(&m_info, m_format.channels, m_format.rate, s.quality);
            }
            if (result == 0)
                result = vorbis_encode_setup_init(&m_info);
        }
        if (result != 0) {
            *why = QStringLiteral("the Ogg Vorbis encoder does not take %1 Hz, %2 channels at %3 kbit/s")
                       .arg(m_format.rate).arg(m_format.channels).arg(s.bitRateKbps);
            return false;
        }
        // The remaining states are made before the file is opened, and m_encoderReady tells
        // release() to clear them even if creating the file fails.
        vorbis_comment_init(&m_comment);
        vorbis_comment_add_tag(&m_comment, "ENCODER", "Tonvera");
        vorbis_analysis_init(&m_dsp, &m_info);
        vorbis_block_init(&m_dsp, &m_block);
        // The stream serial is random, masked to a non-negative int.
        ogg_stream_init(&m_stream, int(QRandomGenerator::global()->generate() & 0x7fffffff));
        m_encoderReady = true;
        if (!m_out.open(path)) {
            *why = QStringLiteral("cannot create the file: %1").arg(m_out.errorString());
            return false;
        }
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&m_dsp, &m_comment, &header, &comments, &codebooks);
        ogg_stream_packetin(&m_stream, &header);
        ogg_stream_packetin(&m_stream, &comments);
        ogg_stream_packetin(&m_stream, &codebooks);
        ogg_page page;
        // The flush puts the header packets on pages of their own before any audio packet, as Ogg
        // Vorbis requires.
        while (ogg_stream_flush(&m_stream, &page) != 0)
            if (!writePage(page)) {
                *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
                return false;
            }
        return true;
    }

    StreamFormat format() const override { return m_format; }

    bool write(const qint16* samples, qint64 frames, QString* why) override
    {
        while (frames > 0) {
            // Each pass asks libvorbis for at most 8192 frames of buffer.
            const int chunk = int(qMin<qint64>(frames, 8192));
            float** buffer = vorbis_analysis_buffer(&m_dsp, chunk);
            for (int i = 0; i < chunk; ++i)
                for (int c = 0; c < m_format.channels; ++c)
                    buffer[c][i] = samples[i * m_format.channels + c] / 32768.0f;
            vorbis_analysis_wrote(&m_dsp, chunk);
            if (!drain()) {
                *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
                return false;
            }
            samples += qint64(chunk) * m_format.channels;
            frames -= chunk;
        }
        return true;
    }

    bool finish(QString* why) override
    {
        // A zero-length write marks the end of input, so drain() emits the last packets and the
        // end-of-stream page.
        vorbis_analysis_wrote(&m_dsp, 0);
        // release() runs whether or not draining and closing succeeded.
        const bool ok = drain() && m_out.close();
        release();
        if (!ok)
            *why = QStringLiteral("cannot write the file: %1").arg(m_out.errorString());
        return ok;
    }

    void abandon() override
    {
        m_out.abandon();
        release();
    }

private:
    bool writePage(const ogg_page& page)
    {
        return m_out.write(page.header, size_t(page.header_len)) && m_out.write(page.body, size_t(page.body_len));
    }

    // Moves every finished block through the encoder into pages on disk.
    bool drain()
    {
        // blockout returns 1 for as long as a full block is ready.
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            vorbis_analysis(&m_block, nullptr);
            // Packets pass through the bit-rate stage even with management off, because
            // flushpacket is how libvorbis hands them out.
            vorbis_bitrate_addblock(&m_block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet)) {
                ogg_stream_packetin(&m_stream, &packet);
                ogg_page page;
                // pageout only gives full pages; the rest stays buffered until more packets arrive
                // or the end-of-stream packet forces the last page out.
                while (ogg_stream_pageout(&m_stream, &page) != 0) {
                    if (!writePage(page))
                        return false;
                    // Nothing follows the end-of-stream page, so draining stops there.
                    if (ogg_page_eos(&page))
                        return true;
                }
            }
        }
        return true;
    }

    // The destructor calls abandon() even after finish(), and the flags are cleared here so a
    // second call frees nothing twice.
    void release()
    {
        if (m_encoderReady) {
            ogg_stream_clear(&m_stream);
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
            vorbis_comment_clear(&m_comment);
        }
        if (m_infoReady)
            vorbis_info_clear(&m_info);
        m_encoderReady = m_infoReady = false;
    }

    ByteOutput m_out;
    StreamFormat m_format;
    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    ogg_stream_state m_stream{};
    bool m_infoReady = false;
    bool m_encoderReady = false;
};

} // namespace

std::unique_ptr<AudioWriter> makeOggWriter() { return std::make_unique<OggWriter>(); }

} // namespace tonvera::audiofile
