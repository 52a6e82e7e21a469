// The CUETools database (CTDB) as the tests make it: the sums of a disc image's audio, a look-up's answer
// and an entry's parity file, computed apart from the program's own code, for HttpTestServer to serve.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace testtools {

// zlib's CRC-32, a byte at a time.
uint32_t plainCrc(const QByteArray& bytes);
// Eight lower-case hex digits.
QByteArray hex8(uint32_t v);

// What CTDB sums of a disc image's audio (every track audio, one after another): the disc's CRC leaves
// out the first 10 frames and, at the end, 10 frames and what the disc's length leaves over whole strides
// of 10 frames; each track's CRC is its part of that.
struct CtdbSums {
    uint32_t disc = 0;
    std::vector<uint32_t> tracks;
};
CtdbSums ctdbSumsOf(const QByteArray& audio, const std::vector<uint32_t>& trackFrames);

// A lookup2.php answer: one entry per (confidence, track CRCs) of the disc of toc ("0:300:505"), its disc
// CRC given; with parityFile, every entry has parity (at /parity/<id>, the ids from 100) and its syndrome.
QByteArray ctdbAnswer(const QByteArray& toc, uint32_t discCrc, const std::vector<std::pair<int, std::vector<uint32_t>>>& entries,
                      const QByteArray& parityFile = {}, int npar = 8);

// A CTDB parity file of npar rows for a disc image's audio: the audio's 16-bit words dealt into 11760
// columns, the first stride and the last 10 to 19 frames left out.
QByteArray ctdbParityFile(const QByteArray& audio, int npar);

// The look-up's path under a server's "/ctdb".
QString ctdbLookupPath(const QByteArray& toc);

} // namespace testtools
