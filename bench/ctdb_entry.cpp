// bench_ctdb_entry IMAGE TOC FOLDER: what the CUETools database would answer for a disc image (raw 16-bit
// stereo audio, its tracks as the TOC string gives them): FOLDER/lookup2.php, an answer with one entry
// (the disc's CRC, its tracks' CRCs, the first column's syndromes, confidence 5) whose parity file of 16
// symbols is FOLDER/parity/1. ctdb_repair.sh serves FOLDER over HTTP.
#include "cd/CtdbLookup.h"
#include "cd/CtdbParity.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <vector>

using namespace tonvera;

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    QFile image(QString::fromLocal8Bit(argv[1]));
    discid::DiscToc toc;
    QString why;
    if (!image.open(QIODevice::ReadOnly) || !cd::parseCtdbToc(QString::fromLatin1(argv[2]), &toc, &why)) {
        std::fprintf(stderr, "bench_ctdb_entry: %s\n", qPrintable(why.isEmpty() ? image.errorString() : why));
        return 1;
    }
    const cd::CtdbAudio audio = cd::ctdbAudio(toc);
    cd::CtdbChecksums sums(audio.samples, audio.trackStarts, true);
    while (!image.atEnd()) {
        const QByteArray block = image.read(1 << 20);
        sums.add(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()));
    }
    const cd::CtdbSyndromes syndromes = sums.syndromes(cd::CtdbMaxNpar);
    const QByteArray parity = cd::ctdbSyndromeBytes(syndromes);
    QByteArray first;
    for (int i = 0; i < cd::CtdbMaxNpar; ++i)
        first += char(syndromes.at(0, i) & 0xFF), first += char(syndromes.at(0, i) >> 8);
    QStringList tracks;
    for (uint32_t crc : sums.trackCrcs())
        tracks << QString::number(crc, 16).rightJustified(8, QLatin1Char('0'));
    const QByteArray answer = "<ctdb><entry confidence=\"5\" crc32=\"" + QByteArray::number(sums.crc(), 16).rightJustified(8, '0')
                              + "\" id=\"1\" npar=\"16\" stride=\"5880\" hasparity=\"/parity/1\" syndrome=\"" + first.toBase64()
                              + "\" toc=\"" + QByteArray(argv[2]) + "\" trackcrcs=\"" + tracks.join(' ').toLatin1() + "\"/></ctdb>\n";
    const QDir folder(QString::fromLocal8Bit(argv[3]));
    folder.mkpath(QStringLiteral("parity"));
    QFile lookup(folder.filePath(QStringLiteral("lookup2.php"))), file(folder.filePath(QStringLiteral("parity/1")));
    return lookup.open(QIODevice::WriteOnly) && lookup.write(answer) == answer.size() && file.open(QIODevice::WriteOnly)
                   && file.write(parity) == parity.size()
               ? 0
               : 1;
}
