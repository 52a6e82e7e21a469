#include "components/audioinfo/Mp4Length.h"

#include <cstdlib>

namespace tonvera::audioinfo {

namespace {

quint64 be(const QByteArray& b, int at, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | uchar(b[at + i]);
    return v;
}

using Reader = std::function<QByteArray(qint64, qint64)>;

struct Box {
    QByteArray type;
    qint64 body = 0;   // where its content starts
    qint64 end = 0;
};

// The box named type among the boxes from `from` to `to`, or a Box with an empty type.
Box findBox(const Reader& read, qint64 from, qint64 to, const char* type, qint64* after = nullptr)
{
    for (qint64 at = from; at + 8 <= to;) {
        const QByteArray head = read(at, 16);
        if (head.size() < 8)
            break;
        qint64 size = qint64(be(head, 0, 4)), header = 8;
        if (size == 1) {
            if (head.size() < 16)
                break;
            size = qint64(be(head, 8, 8));
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < header || at + size > to)
            break;   // damaged: stop looking
        if (head.mid(4, 4) == type) {
            if (after)
                *after = at + size;
            return {head.mid(4, 4), at + header, at + size};
        }
        at += size;
    }
    return {};
}

Box findPath(const Reader& read, Box box, std::initializer_list<const char*> path)
{
    for (const char* type : path) {
        box = findBox(read, box.body, box.end, type);
        if (box.type.isEmpty())
            break;
    }
    return box;
}

// Time scale and duration of an mvhd or mdhd box (the same layout up to there).
bool scaleAndDuration(const Reader& read, const Box& box, quint64* scale, quint64* duration)
{
    const QByteArray b = read(box.body, 32);
    if (box.type.isEmpty() || b.size() < 24)
        return false;
    if (b[0] == 1) {
        if (b.size() < 32)
            return false;
        *scale = be(b, 20, 4);
        *duration = be(b, 24, 8);
    } else {
        *scale = be(b, 12, 4);
        *duration = be(b, 16, 4);
    }
    return *scale > 0;
}

// The length of an MPEG-4 descriptor at at (after its tag), advancing at past the length's bytes.
qint64 descriptorLength(const QByteArray& b, int& at)
{
    qint64 length = 0;
    for (int i = 0; i < 4 && at < b.size(); ++i) {
        const uchar byte = uchar(b[at++]);
        length = length << 7 | (byte & 0x7f);
        if (!(byte & 0x80))
            return length;
    }
    return -1;
}

// The channel configuration of an esds box's AudioSpecificConfig; 0 when it names none (a program
// config element) or cannot be read.
int aacChannels(const QByteArray& esds)
{
    int at = 4;   // version and flags
    if (at >= esds.size() || uchar(esds[at++]) != 0x03 || descriptorLength(esds, at) < 0 || at + 3 > esds.size())
        return 0;
    const uchar flags = uchar(esds[at + 2]);
    at += 3;
    if (flags & 0x80)
        at += 2;
    if ((flags & 0x40) && at < esds.size())
        at += 1 + uchar(esds[at]);
    if (flags & 0x20)
        at += 2;
    if (at >= esds.size() || uchar(esds[at++]) != 0x04 || descriptorLength(esds, at) < 0)
        return 0;
    at += 13;
    if (at >= esds.size() || uchar(esds[at++]) != 0x05 || descriptorLength(esds, at) < 0 || at + 4 > esds.size())
        return 0;
    // 5 bits of object type (31: 6 more), 4 of rate index (15: 24 bits of rate), 4 of channels.
    const quint32 bits = quint32(be(esds, at, 4));
    int used = 5;
    if ((bits >> 27) == 31)
        used += 6;
    const int rateIndex = int(bits >> (28 - used)) & 0x0f;
    used += 4 + (rateIndex == 15 ? 24 : 0);
    const quint64 wide = be(esds + QByteArray(8, 0), at, 8);
    const int configuration = int(wide >> (60 - used)) & 0x0f;
    static constexpr int channels[] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 0, 8, 0};
    return channels[configuration];
}

// The channels the first sample entry's codec configuration of the track holds (see Mp4Length).
int codecChannelsOf(const Reader& read, const Box& trak)
{
    const Box stsd = findPath(read, trak, {"mdia", "minf", "stbl", "stsd"});
    if (stsd.type.isEmpty())
        return 0;
    const qint64 entryAt = stsd.body + 8;   // version, flags and the entry count before it
    const QByteArray entry = read(entryAt, 16 + 2);
    if (entry.size() < 18)
        return 0;
    const qint64 entryEnd = qMin(stsd.end, entryAt + qint64(be(entry, 0, 4)));
    // The sound entry's fields: 28 bytes, 16 more in a QuickTime version 1 entry, 36 in version 2.
    const int version = int(be(entry, 16, 2));
    const qint64 children = entryAt + 8 + 28 + (version == 1 ? 16 : version == 2 ? 36 : 0);
    if (entry.mid(4, 4) == "alac") {
        const Box cookie = findBox(read, children, entryEnd, "alac");
        const QByteArray config = cookie.type.isEmpty() ? QByteArray() : read(cookie.body, 14);
        return config.size() >= 14 ? uchar(config[13]) : 0;
    }
    if (entry.mid(4, 4) == "mp4a") {
        const Box esds = findBox(read, children, entryEnd, "esds");
        return esds.type.isEmpty() ? 0 : aacChannels(read(esds.body, qMin<qint64>(esds.end - esds.body, 256)));
    }
    return 0;
}

} // namespace

qint64 Mp4Length::framesAt(int rate) const
{
    if (frames < 0 || timeScale <= 0 || rate <= 0)
        return -1;
    return timeScale == rate ? frames : (frames * rate + timeScale / 2) / timeScale;
}

Mp4Length readMp4Length(const Reader& read, qint64 fileSize)
{
    Mp4Length length;
    const Box moov = findBox(read, 0, fileSize, "moov");
    quint64 movieScale = 0, movieDuration = 0;
    if (moov.type.isEmpty() || !scaleAndDuration(read, findBox(read, moov.body, moov.end, "mvhd"), &movieScale, &movieDuration))
        return length;
    for (qint64 at = moov.body;;) {
        const Box trak = findBox(read, at, moov.end, "trak", &at);
        if (trak.type.isEmpty())
            return length;
        const Box hdlr = findPath(read, trak, {"mdia", "hdlr"});
        if (hdlr.type.isEmpty() || read(hdlr.body + 8, 4) != "soun")
            continue;
        quint64 mediaScale = 0, mediaDuration = 0;
        if (!scaleAndDuration(read, findPath(read, trak, {"mdia", "mdhd"}), &mediaScale, &mediaDuration))
            return length;
        qint64 frames = qint64(mediaDuration);
        const Box elst = findPath(read, trak, {"edts", "elst"});
        const QByteArray list = elst.type.isEmpty() ? QByteArray() : read(elst.body, qMin<qint64>(elst.end - elst.body, 8 + 20 * 64));
        if (list.size() >= 8) {
            const bool wide = list[0] == 1;
            const int entry = wide ? 20 : 12;
            const qint64 count = qint64(be(list, 4, 4));
            quint64 edited = 0;
            qint64 delay = -1;
            for (qint64 i = 0; i < count && 8 + (i + 1) * entry <= list.size(); ++i) {
                const int p = int(8 + i * entry);
                const qint64 mediaTime = wide ? qint64(be(list, p + 8, 8)) : qint32(be(list, p + 4, 4));
                if (mediaTime < 0)
                    continue;   // an empty edit: a pause before the sound, not part of it
                if (delay < 0)
                    delay = mediaTime;
                edited += be(list, p, wide ? 8 : 4);
            }
            if (delay >= 0) {
                const qint64 sound = qMax<qint64>(0, frames - delay);
                const qint64 edit = qint64((edited * mediaScale + movieScale / 2) / movieScale);
                const qint64 tick = qint64((mediaScale + movieScale - 1) / movieScale);
                frames = std::llabs(sound - edit) <= tick ? sound : qMin(edit, sound);
            }
        }
        length.frames = frames;
        length.timeScale = qint64(mediaScale);
        length.codecChannels = codecChannelsOf(read, trak);
        return length;
    }
}

} // namespace tonvera::audioinfo
