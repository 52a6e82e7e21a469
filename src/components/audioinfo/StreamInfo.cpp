#include "components/audioinfo/StreamInfo.h"

#include "components/audioinfo/DescriptorStream.h"
#include "components/audioinfo/FileAccess.h"
#include "components/audioinfo/Mp4Length.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QThread>
#include <taglib/asffile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tonvera::audioinfo {

Container containerOf(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "mp3" || ext == "mp2" || ext == "mpeg")
        return Container::Mp3;
    if (ext == "wav")
        return Container::Wav;
    if (ext == "ogg" || ext == "opus")
        return Container::Ogg;
    if (ext == "flac")
        return Container::Flac;
    if (ext == "m4a" || ext == "mp4")
        return Container::M4a;
    if (ext == "wma" || ext == "asf")
        return Container::Wma;
    if (ext == "mpc" || ext == "mp+")
        return Container::Mpc;
    if (ext == "vox")
        return Container::Vox;
    return Container::Unknown;
}

namespace {

quint32 be32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint32 le32(const uchar* p) { return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]; }
quint16 le16(const uchar* p) { return quint16(p[1] << 8 | p[0]); }

// An open file read at offsets (pread), never through a mapping: a file that shrinks while it is read
// gives short reads, not a fault.
class FileBytes {
public:
    FileBytes(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    qint64 size() const { return m_size; }
    // Up to n bytes from offset; fewer at the end of the file or when it shrank.
    QByteArray read(qint64 offset, qint64 n) const
    {
        QByteArray bytes(qBound<qint64>(0, qMin(n, m_size - offset), m_size), Qt::Uninitialized);
        bytes.resize(readInto(offset, bytes.data(), bytes.size()));
        return bytes;
    }
    qint64 readInto(qint64 offset, char* into, qint64 n) const
    {
        qint64 done = 0;
        while (done < n) {
            const ssize_t got = ::pread(m_fd, into + done, size_t(n - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
    qint64 m_size;
};

// ---- MPEG audio ----

struct FrameHeader {
    int version = 0;        // 1, 2, or 25 (MPEG 2.5)
    int layer = 0;          // 1..3
    int bitRateKbps = 0;
    int sampleRate = 0;
    int channels = 0;
    int samplesPerFrame = 0;
    int bytes = 0;          // the whole frame, header included
};

// Parses the four bytes at p as a frame header; false for anything that cannot start a frame (free-format
// streams are not read).
bool parseFrameHeader(const uchar* p, FrameHeader& h)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (p[1] >> 3) & 3, layerBits = (p[1] >> 1) & 3;
    const int rateIndex = p[2] >> 4, srIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return false;
    static const int rates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int sampleRates[3] = {44100, 48000, 32000};
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.bitRateKbps = rates[h.version == 1 ? 0 : 1][h.layer - 1][rateIndex];
    h.sampleRate = sampleRates[srIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.bytes = (12000 * h.bitRateKbps / h.sampleRate + padding) * 4;
    } else {
        h.samplesPerFrame = h.layer == 3 && h.version != 1 ? 576 : 1152;
        h.bytes = (h.samplesPerFrame / 8) * 1000 * h.bitRateKbps / h.sampleRate + padding;
    }
    return h.bytes >= 4;
}

// The part of an MP3 file between its leading ID3v2 tags and its trailing ID3v1 / APE tags.
struct AudioSpan {
    qint64 start = 0;
    qint64 end = 0;
};

AudioSpan mp3Span(const FileBytes& file)
{
    const qint64 size = file.size();
    AudioSpan span{0, size};
    uchar head[10];
    while (file.readInto(span.start, reinterpret_cast<char*>(head), 10) == 10 && head[0] == 'I'
           && head[1] == 'D' && head[2] == '3') {
        const qint64 body = qint64(head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F);
        span.start += 10 + body + ((head[5] & 0x10) ? 10 : 0);
    }
    uchar tail[32];
    if (size >= span.start + 128 && file.readInto(size - 128, reinterpret_cast<char*>(tail), 3) == 3
        && tail[0] == 'T' && tail[1] == 'A' && tail[2] == 'G')
        span.end -= 128;
    if (span.end - 32 >= span.start && file.readInto(span.end - 32, reinterpret_cast<char*>(tail), 32) == 32
        && QByteArray::fromRawData(reinterpret_cast<char*>(tail), 8) == "APETAGEX") {
        const qint64 tagBytes = le32(tail + 12) + ((le32(tail + 20) & 0x80000000u) ? 32 : 0);
        if (tagBytes <= span.end - span.start)
            span.end -= tagBytes;
    }
    span.start = qMin(span.start, span.end);
    return span;
}

// Frames counted by walking the headers of the whole stream (VBR without an info tag), a block at a time.
// Past a damaged stretch the walk looks ahead for the next header. A file that shrinks meanwhile ends the
// walk where its data ends.
qint64 scanFrames(const FileBytes& file, const AudioSpan& span, qint64 first)
{
    constexpr qint64 Block = 1 << 20;
    constexpr qint64 MaxFrame = 8192;  // more than the largest MPEG audio frame
    qint64 pos = first, samples = 0;
    FrameHeader h;
    while (pos + 4 <= span.end) {
        const QByteArray block = file.read(pos, qMin(Block + MaxFrame, span.end - pos));
        const auto* p = reinterpret_cast<const uchar*>(block.constData());
        const qint64 n = block.size();
        // Headers are parsed while a whole frame could follow in this block, or the block reaches the end.
        const bool last = pos + n >= span.end;
        const qint64 limit = last ? n : qMin(n, Block);
        if (n < 4)
            break;
        qint64 i = 0;
        while (i < limit && i + 4 <= n) {
            if (parseFrameHeader(p + i, h) && pos + i + h.bytes <= span.end) {
                samples += h.samplesPerFrame;
                i += h.bytes;
            } else {
                ++i;
            }
        }
        if (last)
            break;
        pos += i;  // a file that shrank meanwhile gives a short block, and then none
    }
    return samples;
}

bool readMp3(const FileBytes& file, StreamInfo& info, QString& error)
{
    const AudioSpan span = mp3Span(file);
    // The first frame: a header whose successor is where its length says (or the stream ends there).
    constexpr qint64 Window = 64 * 1024;
    const QByteArray head = file.read(span.start, qMin(Window, span.end - span.start));
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    const qint64 n = head.size();
    FrameHeader h;
    qint64 at = -1;
    for (qint64 i = 0; i + 4 <= n; ++i) {
        if (!parseFrameHeader(p + i, h))
            continue;
        FrameHeader next;
        if (i + h.bytes + 4 <= n ? parseFrameHeader(p + i + h.bytes, next) && next.sampleRate == h.sampleRate
                                 : span.start + i + h.bytes >= span.end - 4) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        error = QStringLiteral("not an MPEG audio file (no frame header found)");
        return false;
    }
    info.sampleRate = h.sampleRate;
    info.channels = h.channels;
    const qint64 first = span.start + at;

    // Xing/Info (and LAME) or VBRI inside the first frame.
    const int sideInfo = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    const qint64 xing = at + 4 + sideInfo;
    qint64 samples = -1;
    qint64 audioBytes = span.end - first;
    if (h.layer == 3 && xing + 8 <= n && (head.mid(xing, 4) == "Xing" || head.mid(xing, 4) == "Info")) {
        const quint32 flags = be32(p + xing + 4);
        qint64 q = xing + 8;
        qint64 frames = -1;
        if ((flags & 1) && q + 4 <= n) {
            frames = be32(p + q);
            q += 4;
        }
        if ((flags & 2) && q + 4 <= n) {
            audioBytes = be32(p + q);
            q += 4;
        }
        q += (flags & 4) ? 100 : 0;
        q += (flags & 8) ? 4 : 0;
        if (frames >= 0) {
            samples = frames * h.samplesPerFrame;
            // The LAME extension: 9 bytes of encoder name, 12 more, then 12 bits of delay and 12 of padding.
            if (q + 24 <= n && (head.mid(q, 4) == "LAME" || head.mid(q, 4) == "Lavf" || head.mid(q, 4) == "Lavc")) {
                const uchar* d = p + q + 21;
                const int delay = d[0] << 4 | d[1] >> 4, padding = (d[1] & 0x0F) << 8 | d[2];
                samples = qMax<qint64>(0, samples - delay - padding);
            }
        }
    } else if (at + 36 + 18 <= n && head.mid(at + 36, 4) == "VBRI") {
        audioBytes = be32(p + at + 36 + 10);
        samples = qint64(be32(p + at + 36 + 14)) * h.samplesPerFrame;
    }
    if (samples < 0) {
        // No info tag: a constant bit rate (the opening frames agree) gives the count from the bytes.
        bool constant = true;
        qint64 q = at;
        int seen = 0;
        FrameHeader f;
        while (seen < 12 && q + 4 <= n && parseFrameHeader(p + q, f)) {
            constant = constant && f.bitRateKbps == h.bitRateKbps;
            q += f.bytes;
            ++seen;
        }
        if (constant && (seen >= 12 || q + 4 > n)) {
            const double frameBytes = double(h.samplesPerFrame) / 8.0 * 1000.0 * h.bitRateKbps / h.sampleRate;
            samples = qint64(double(span.end - first) / frameBytes + 0.5) * h.samplesPerFrame;
        } else {
            samples = scanFrames(file, span, first);
        }
    }
    info.frames = samples;
    info.formatName = QStringLiteral("MP3");
    if (samples > 0)
        info.bitRateKbps = int(double(audioBytes) * 8.0 * h.sampleRate / double(samples) / 1000.0 + 0.5);
    return true;
}

// ---- WAV ----

bool readWav(const FileBytes& file, StreamInfo& info, QString& error)
{
    uchar riff[12];
    if (file.readInto(0, reinterpret_cast<char*>(riff), 12) != 12 || memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) {
        error = QStringLiteral("not a WAV file (no RIFF WAVE header)");
        return false;
    }
    const qint64 size = file.size();
    qint64 pos = 12, dataBytes = -1, factFrames = -1;
    int format = 0, blockAlign = 0;
    quint32 byteRate = 0;
    while (pos + 8 <= size) {
        uchar chunk[8];
        if (file.readInto(pos, reinterpret_cast<char*>(chunk), 8) != 8)
            break;
        const qint64 length = le32(chunk + 4);
        if (memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
            uchar fmt[16];
            if (file.readInto(pos + 8, reinterpret_cast<char*>(fmt), 16) != 16)
                break;
            format = le16(fmt);
            info.channels = le16(fmt + 2);
            info.sampleRate = int(le32(fmt + 4));
            byteRate = le32(fmt + 8);
            blockAlign = le16(fmt + 12);
        } else if (memcmp(chunk, "fact", 4) == 0 && length >= 4) {
            uchar fact[4];
            if (file.readInto(pos + 8, reinterpret_cast<char*>(fact), 4) == 4)
                factFrames = le32(fact);
        } else if (memcmp(chunk, "data", 4) == 0) {
            // A header that claims more than the file holds; no length at all (0 or 0xFFFFFFFF: a recording
            // not finished, or written to a pipe) runs to the file's end.
            info.lengthFromFileEnd = length == 0 || length == 0xFFFFFFFF;
            dataBytes = info.lengthFromFileEnd ? size - pos - 8 : qMin(length, size - pos - 8);
            if (format != 0)
                break;
        }
        pos += 8 + length + (length & 1);
    }
    if (format == 0 || dataBytes < 0 || info.sampleRate <= 0 || info.channels <= 0 || blockAlign <= 0) {
        error = QStringLiteral("damaged WAV file (no usable \"fmt \" or \"data\" chunk)");
        return false;
    }
    const bool linear = format == 1 || format == 3 || format == 0xFFFE;
    if (linear || factFrames < 0)
        info.frames = linear || byteRate == 0 ? dataBytes / blockAlign
                                              : qint64(double(dataBytes) * info.sampleRate / byteRate);
    else
        info.frames = factFrames;
    info.bitRateKbps = int(byteRate * 8 / 1000);
    info.formatName = QStringLiteral("WAV");
    return true;
}

// ---- Ogg Vorbis and Opus ----

// Chained streams, one after another in the file: the frames of them all (each its last granule less
// its pre-skip), from a walk over every page header. -1 when the pages cannot be followed to the end.
qint64 chainedOggFrames(const FileBytes& file, bool opus)
{
    QHash<quint32, qint64> preSkips, granules;
    for (qint64 at = 0; at < file.size();) {
        // The page header, its segment table, and the start of a first packet (OpusHead's pre-skip).
        const QByteArray page = file.read(at, 27 + 255 + 12);
        const auto* p = reinterpret_cast<const uchar*>(page.constData());
        if (page.size() < 27 || !page.startsWith("OggS") || page.size() < 27 + p[26])
            return -1;
        const int segments = p[26];
        qint64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += p[27 + i];
        const quint32 serial = le32(p + 14);
        if ((p[5] & 0x02) && opus && page.size() >= 27 + segments + 12 && page.mid(27 + segments, 8) == "OpusHead")
            preSkips.insert(serial, le16(p + 27 + segments + 10));
        const qint64 granule = qint64(le32(p + 6)) | qint64(le32(p + 10)) << 32;
        if (granule >= 0)
            granules.insert(serial, granule);
        at += 27 + segments + body;
    }
    qint64 frames = 0;
    for (auto it = granules.cbegin(); it != granules.cend(); ++it)
        frames += qMax<qint64>(0, it.value() - preSkips.value(it.key()));
    return frames;
}

bool readOgg(const FileBytes& file, StreamInfo& info, QString& error)
{
    const QByteArray head = file.read(0, 4096);
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    // First page: 27-byte header, the segment table, then the identification packet.
    if (head.size() < 28 || !head.startsWith("OggS") || head.size() < 27 + p[26] + 30) {
        error = QStringLiteral("not an Ogg file");
        return false;
    }
    const quint32 serial = le32(p + 14);
    const qint64 packet = 27 + p[26];
    const bool opus = head.mid(packet, 8) == "OpusHead";
    if (head.mid(packet, 7) != QByteArray("\x01vorbis", 7) && !opus) {
        error = QStringLiteral("not an Ogg Vorbis or Opus file");
        return false;
    }
    // Opus: version, channels, a 16-bit pre-skip (frames the decoder drops at the start); always 48 kHz.
    const int preSkip = opus ? p[packet + 10] | p[packet + 11] << 8 : 0;
    info.channels = opus ? p[packet + 9] : p[packet + 11];
    info.sampleRate = opus ? 48000 : int(le32(p + packet + 12));
    const int nominal = opus ? 0 : int(le32(p + packet + 20));
    // Last page of this stream: a page header with its serial, searched backwards from the end one block
    // at a time (each block overlaps the next by a page header's length), so memory stays bounded
    // whatever follows the last page.
    constexpr qint64 Block = 256 * 1024, Header = 27;
    qint64 granule = -1;
    quint32 lastSerial = serial;
    for (qint64 end = file.size(); granule < 0 && end > 0;) {
        const qint64 from = qMax<qint64>(0, end - Block);
        const QByteArray tail = file.read(from, qMin(end + Header, file.size()) - from);
        const auto* t = reinterpret_cast<const uchar*>(tail.constData());
        for (qint64 i = qMin<qint64>(end - from, tail.size() - Header); i >= 0; --i) {
            const void* o = memrchr(t, 'O', size_t(i + 1));
            if (!o)
                break;
            i = static_cast<const uchar*>(o) - t;
            if (memcmp(t + i, "OggS", 4) == 0) {
                const qint64 g = qint64(le32(t + i + 6)) | qint64(le32(t + i + 10)) << 32;
                if (g >= 0 && lastSerial == serial && le32(t + i + 14) != serial)
                    lastSerial = le32(t + i + 14);   // the file ends in another stream: a chain
                if (g >= 0 && le32(t + i + 14) == serial) {
                    granule = g;
                    break;
                }
            }
        }
        if (tail.isEmpty())
            break;  // the file shrank
        end = from;
    }
    if (info.sampleRate <= 0 || info.channels <= 0 || granule < 0) {
        error = opus ? QStringLiteral("damaged Opus file") : QStringLiteral("damaged Ogg Vorbis file");
        return false;
    }
    info.frames = qMax<qint64>(0, granule - preSkip);
    if (lastSerial != serial) {
        const qint64 chained = chainedOggFrames(file, opus);
        if (chained >= 0)
            info.frames = chained;
    }
    info.bitRateKbps = nominal > 0 ? nominal / 1000
                       : opus && info.frames > 0 ? int(file.size() * 8 * 48 / info.frames)  // 48 frames a ms
                                                 : 0;
    info.formatName = opus ? QStringLiteral("Opus") : QStringLiteral("Ogg Vorbis");
    return true;
}

// ---- FLAC ----

bool readFlac(const FileBytes& file, StreamInfo& info, QString& error)
{
    qint64 start = 0;
    const QByteArray id3 = file.read(0, 10);
    if (id3.size() == 10 && id3.startsWith("ID3")) {
        const auto* b = reinterpret_cast<const uchar*>(id3.constData());
        start = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
    }
    // "fLaC", then the STREAMINFO block: a 4-byte block header and 34 bytes, of which bytes 10-17 hold
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1 and 36 of total frames.
    const QByteArray head = file.read(start, 42);
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    if (head.size() < 42 || !head.startsWith("fLaC") || (p[4] & 0x7f) != 0) {
        error = QStringLiteral("not a FLAC file");
        return false;
    }
    const uchar* s = p + 8;
    info.sampleRate = int(s[10]) << 12 | int(s[11]) << 4 | s[12] >> 4;
    info.channels = ((s[12] >> 1) & 7) + 1;
    info.frames = qint64(s[13] & 0x0f) << 32 | qint64(s[14]) << 24 | qint64(s[15]) << 16 | qint64(s[16]) << 8 | s[17];
    if (info.sampleRate <= 0) {
        error = QStringLiteral("damaged FLAC file");
        return false;
    }
    // The channels the frames hold, which decoders follow, from the first frame's header after the
    // metadata blocks (each a flag for the last, 7 bits of type and 24 of length).
    for (qint64 at = start + 4;;) {
        const QByteArray block = file.read(at, 4);
        if (block.size() < 4)
            break;
        const auto* b = reinterpret_cast<const uchar*>(block.constData());
        at += 4 + (qint64(b[1]) << 16 | qint64(b[2]) << 8 | b[3]);
        if (!(b[0] & 0x80))
            continue;
        const QByteArray frame = file.read(at, 4);
        const auto* f = reinterpret_cast<const uchar*>(frame.constData());
        if (frame.size() < 4)
            break;
        const int assignment = f[3] >> 4;
        if (f[0] == 0xff && (f[1] & 0xfe) == 0xf8 && assignment <= 10)
            info.channels = assignment < 8 ? assignment + 1 : 2;
        break;
    }
    info.bitRateKbps = info.frames > 0 ? int(file.size() * 8 * info.sampleRate / info.frames / 1000) : 0;
    info.formatName = QStringLiteral("FLAC");
    return true;
}

// ---- WMA, MPC and M4A through TagLib's header readers ----

bool readWithTagLib(const FileBytes& bytes, const QString& path, Container container, StreamInfo& info, QString& error)
{
    DescriptorStream stream(bytes.fd(), path, false);
    std::unique_ptr<TagLib::File> file;
    if (container == Container::Wma)
        file = std::make_unique<TagLib::ASF::File>(&stream, true, TagLib::AudioProperties::Fast);
    else if (container == Container::M4a)
        file = std::make_unique<TagLib::MP4::File>(&stream, true, TagLib::AudioProperties::Fast);
    else
        file = std::make_unique<TagLib::MPC::File>(&stream, true, TagLib::AudioProperties::Fast);
    const TagLib::AudioProperties* props = file->isValid() ? file->audioProperties() : nullptr;
    const QString name = container == Container::Wma ? QStringLiteral("WMA")
                         : container == Container::M4a ? QStringLiteral("M4A") : QStringLiteral("MPC");
    if (!props || props->sampleRate() <= 0) {
        error = QStringLiteral("not an %1 file").arg(name);
        return false;
    }
    info.sampleRate = props->sampleRate();
    info.channels = props->channels();
    info.frames = qint64(props->lengthInMilliseconds()) * info.sampleRate / 1000;
    info.bitRateKbps = props->bitrate();
    info.formatName = name;
    if (container == Container::M4a) {
        // TagLib gives whole milliseconds; the boxes give the samples.
        const Mp4Length exact = readMp4Length([&](qint64 offset, qint64 n) { return bytes.read(offset, n); }, bytes.size());
        if (exact.framesAt(info.sampleRate) >= 0)
            info.frames = exact.framesAt(info.sampleRate);
        if (exact.codecChannels > 8) {
            // Beyond what AAC and ALAC code: decoders refuse the stream.
            error = QStringLiteral("damaged M4A file: its codec configuration claims %1 channels").arg(exact.codecChannels);
            return false;
        }
        // Beyond two: the sample entry says two by rule. Up to two it is right, and AAC's configuration
        // may understate what a decoder gives (mono HE-AAC with parametric stereo decodes as stereo).
        if (exact.codecChannels > 2)
            info.channels = exact.codecChannels;
        const auto codec = static_cast<const TagLib::MP4::Properties*>(props)->codec();
        if (codec != TagLib::MP4::Properties::Unknown)
            info.formatName += codec == TagLib::MP4::Properties::ALAC ? QStringLiteral(" (ALAC)") : QStringLiteral(" (AAC)");
    }
    return true;
}

} // namespace

bool StreamInfoReader::read(const QString& path, StreamInfo& info)
{
    info = StreamInfo();
    info.container = containerOf(path);
    // Not blocking: a FIFO or device under an audio file's name is refused, not waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_error = openFailureText(errno);
        return false;
    }
    const bool ok = read(fd, path, info);
    ::close(fd);
    return ok;
}

bool StreamInfoReader::read(int fd, const QString& path, StreamInfo& info)
{
    info = StreamInfo();
    m_error.clear();
    info.container = containerOf(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = QStringLiteral("no such file");
        return false;
    }
    const FileBytes file(fd, st.st_size);
    bool ok = false;
    switch (info.container) {
    case Container::Mp3: ok = readMp3(file, info, m_error); break;
    case Container::Wav: ok = readWav(file, info, m_error); break;
    case Container::Ogg: ok = readOgg(file, info, m_error); break;
    case Container::Flac: ok = readFlac(file, info, m_error); break;
    case Container::Wma:
    case Container::M4a:
    case Container::Mpc: ok = readWithTagLib(file, path, info.container, info, m_error); break;
    case Container::Vox:
        info.sampleRate = 8000;
        info.channels = 1;
        info.frames = file.size() * 2;
        info.bitRateKbps = 32;
        info.formatName = QStringLiteral("VOX");
        ok = true;
        break;
    case Container::Unknown: m_error = QStringLiteral("not a format this program reads"); break;
    }
    if (!ok) {
        const Container c = info.container;
        info = StreamInfo();
        info.container = c;
        return false;
    }
    info.durationMs = info.sampleRate > 0 ? info.frames * 1000 / info.sampleRate : 0;
    return true;
}

QVector<qint64> readDurations(const QStringList& paths, const std::function<void(int, int)>& progress, int threads)
{
    const int total = int(paths.size());
    QVector<qint64> result(total, -1);
    if (threads <= 0)
        threads = qMax(1, QThread::idealThreadCount());
    threads = qMin(threads, qMax(1, total));
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    auto work = [&] {
        StreamInfoReader reader;
        StreamInfo info;
        for (int i = next++; i < total; i = next++) {
            result[i] = reader.read(paths[i], info) ? info.durationMs : -1;
            if (++done == total) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;   // the system gives no more threads: those it gave read every file
        }
    }
    if (workers.empty())
        work();   // not one: the calling thread reads them all
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (done < total) {
            finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done >= total; });
            if (progress && done < total) {
                lock.unlock();
                progress(done, total);
                lock.lock();
            }
        }
    }
    for (std::thread& w : workers)
        w.join();
    if (progress)
        progress(total, total);
    return result;
}

} // namespace tonvera::audioinfo
