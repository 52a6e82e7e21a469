#include "support/CtdbFixtures.h"

#include <algorithm>

namespace testtools {

// zlib's CRC-32, a byte at a time: the CTDB sums computed apart from the program's.
uint32_t plainCrc(const QByteArray& bytes)
{
    uint32_t c = 0xFFFFFFFF;
    for (char b : bytes) {
        c ^= uint8_t(b);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? (c >> 1) ^ 0xEDB88320 : c >> 1;
    }
    return ~c;
}

QByteArray hex8(uint32_t v) { return QByteArray::number(v, 16).rightJustified(8, '0'); }

CtdbSums ctdbSumsOf(const QByteArray& audio, const std::vector<uint32_t>& trackFrames)
{
    constexpr qsizetype StrideBytes = 10 * 2352;
    const qsizetype from = StrideBytes, to = audio.size() - StrideBytes - audio.size() % StrideBytes;
    CtdbSums sums;
    sums.disc = plainCrc(audio.mid(from, to - from));
    qsizetype start = 0;
    for (uint32_t frames : trackFrames) {
        const qsizetype end = start + qsizetype(frames) * 2352, a = std::max(start, from), b = std::min(end, to);
        sums.tracks.push_back(plainCrc(audio.mid(a, b - a)));
        start = end;
    }
    return sums;
}

// A lookup2.php answer: one entry per (confidence, track CRCs) of the disc of toc, its disc CRC given.
QByteArray ctdbAnswer(const QByteArray& toc, uint32_t discCrc, const std::vector<std::pair<int, std::vector<uint32_t>>>& entries,
                      const QByteArray& parityFile, int npar)
{
    // The entry's first column's syndromes, from its parity file (every entry's when given).
    QByteArray syndrome(npar * 2, '\0');
    for (int i = 0; i < npar && !parityFile.isEmpty(); ++i)
        syndrome.replace(2 * i, 2, parityFile.mid(qsizetype(i) * 11760 * 2, 2));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ctdb xmlns=\"http://db.cuetools.net/ns/mmd-1.0#\">\n";
    int id = 99;
    for (const auto& [confidence, crcs] : entries) {
        ++id;
        QList<QByteArray> tracks;
        for (uint32_t crc : crcs)
            tracks << hex8(crc);
        xml += " <entry confidence=\"" + QByteArray::number(confidence) + "\" crc32=\"" + hex8(discCrc) + "\" id=\""
               + QByteArray::number(id) + "\" npar=\"" + QByteArray::number(npar) + "\" stride=\"5880\" syndrome=\""
               + syndrome.toBase64() + "\" toc=\"" + toc + "\" trackcrcs=\"" + tracks.join(' ') + "\""
               + (parityFile.isEmpty() ? QByteArray() : " hasparity=\"/parity/" + QByteArray::number(id) + "\"") + "/>\n";
    }
    return xml + "</ctdb>\n";
}

namespace {

// GF(2^16) over x^16 + x^12 + x^3 + x + 1, by shifts: CTDB's parity computed apart from the program.
uint16_t gfMul(uint16_t a, uint16_t b)
{
    uint32_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (b >> i & 1)
            r ^= uint32_t(a) << i;
    for (int i = 31; i >= 16; --i)
        if (r >> i & 1)
            r ^= 0x1100Bu << (i - 16);
    return uint16_t(r);
}

} // namespace

// A CTDB parity file of npar rows: the audio's 16-bit words dealt into 11760 columns (word w into column
// w mod 11760), the first stride and the last 10 to 19 frames left out; row i holds each column's
// message evaluated at alpha^i, the first stride's word the highest power.
QByteArray ctdbParityFile(const QByteArray& audio, int npar)
{
    constexpr int Columns = 11760;
    const qsizetype words = audio.size() / 2, strides = words / Columns - 2;
    const auto word = [&](qsizetype w) { return uint16_t(uint8_t(audio[2 * w]) | uint8_t(audio[2 * w + 1]) << 8); };
    QByteArray file(qsizetype(npar) * Columns * 2, '\0');
    uint16_t alpha = 1;
    for (int i = 0; i < npar; ++i, alpha = gfMul(alpha, 2))
        for (int c = 0; c < Columns; ++c) {
            uint16_t s = 0;
            for (qsizetype k = 0; k < strides; ++k)
                s = gfMul(s, alpha) ^ word((k + 1) * Columns + c);
            file[2 * (qsizetype(i) * Columns + c)] = char(s & 0xFF);
            file[2 * (qsizetype(i) * Columns + c) + 1] = char(s >> 8);
        }
    return file;
}

QString ctdbLookupPath(const QByteArray& toc)
{
    return "/ctdb/lookup2.php?version=3&ctdb=1&fuzzy=1&metadata=none&toc=" + QString::fromLatin1(toc);
}

} // namespace testtools
