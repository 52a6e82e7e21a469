#include "cd/VerifyRip.h"

#include "cd/Checksums.h"
#include "cd/CueSheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tonvera::cd {

namespace {

uint32_t le32(const QByteArray& b, qsizetype at)
{
    return uint32_t(uchar(b[at])) | uint32_t(uchar(b[at + 1])) << 8 | uint32_t(uchar(b[at + 2])) << 16
         | uint32_t(uchar(b[at + 3])) << 24;
}

// Opens a 44100 Hz 16-bit stereo PCM WAV file and leaves file at its audio; the audio's length in bytes,
// or -1 with why.
qint64 openCdWav(QFile& file, QString* why)
{
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return -1;
    }
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
        *why = QStringLiteral("not a WAV file");
        return -1;
    }
    bool cdFormat = false;
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() < 8) {
            *why = QStringLiteral("no audio data in the WAV file");
            return -1;
        }
        const qint64 size = le32(head, 4);
        if (head.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size + (size & 1));
            cdFormat = fmt.size() >= 16 && uchar(fmt[0]) == 1 && uchar(fmt[2]) == 2 && le32(fmt, 4) == 44100 && uchar(fmt[14]) == 16;
        } else if (head.startsWith("data")) {
            if (!cdFormat) {
                *why = QStringLiteral("not CD audio (44100 Hz, 16-bit, stereo PCM)");
                return -1;
            }
            return std::min(size, file.size() - file.pos()) / 4 * 4;
        } else if (!file.seek(file.pos() + size + (size & 1))) {
            *why = QStringLiteral("the WAV file is cut short");
            return -1;
        }
    }
}

} // namespace

bool verifyRip(const QString& target, const AccurateRipSource& source, VerifyReport* report, QString* why)
{
    *report = VerifyReport();
    QString cuePath = target;
    if (QFileInfo(target).isDir()) {
        const QStringList sheets = QDir(target).entryList({QStringLiteral("*.cue")}, QDir::Files, QDir::Name);
        if (sheets.isEmpty()) {
            *why = QStringLiteral("%1 holds no cue sheet.").arg(target);
            return false;
        }
        cuePath = QDir(target).filePath(sheets.first());
    }
    report->cueSheet = cuePath;
    CueSheet sheet;
    if (!readCueSheet(cuePath, &sheet, why))
        return false;

    std::vector<std::unique_ptr<QFile>> files;
    std::vector<qint64> lengths;   // bytes of audio, -1 when unreadable
    for (const CueTrack& t : sheet.tracks) {
        VerifiedTrack& v = report->tracks.emplace_back();
        v.number = t.number;
        v.file = t.file;
        files.push_back(std::make_unique<QFile>(t.file));
        lengths.push_back(openCdWav(*files.back(), &v.error));
    }
    discid::DiscToc toc = sheet.toc;
    if (toc.tracks.empty()) {
        uint32_t at = 0;
        for (size_t i = 0; i < sheet.tracks.size(); ++i) {
            toc.tracks.push_back({sheet.tracks[i].number, at, true});
            at += uint32_t(std::max<qint64>(lengths[i], 0) / 2352);
        }
        toc.leadOut = at;
    }
    report->ids = discid::accurateRipIds(toc);
    report->lookup = lookUpAccurateRip(report->ids, source);

    int firstAudio = 0, lastAudio = 0;
    uint64_t discSamples = 0;
    for (size_t i = 0; i < toc.tracks.size(); ++i) {
        if (!toc.tracks[i].isAudio)
            continue;
        firstAudio = firstAudio ? firstAudio : toc.tracks[i].number;
        lastAudio = toc.tracks[i].number;
        const uint32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadOut;
        discSamples += uint64_t(end - toc.tracks[i].start) * 588;
    }
    DiscCrc disc(discSamples);
    uint64_t discAt = 0;
    std::vector<uint8_t> block(1 << 20);
    for (size_t i = 0; i < report->tracks.size(); ++i) {
        VerifiedTrack& v = report->tracks[i];
        if (lengths[i] < 0)
            continue;
        size_t position = 0;
        for (const discid::TocTrack& t : toc.tracks)
            position += t.isAudio && t.number < v.number ? 1 : 0;
        TrackChecksums sums(uint64_t(lengths[i]) / 4, v.number == firstAudio, v.number == lastAudio);
        const DiscCrc::Span counted = disc.countedPart(discAt, uint64_t(lengths[i]) / 4);
        sums.setSpan(counted.from, counted.to);
        for (qint64 left = lengths[i]; left > 0;) {
            const qint64 got = files[i]->read(reinterpret_cast<char*>(block.data()), std::min<qint64>(left, qint64(block.size())));
            if (got <= 0) {
                v.error = QStringLiteral("the WAV file is cut short");
                break;
            }
            sums.add(block.data(), size_t(got));
            left -= got;
        }
        v.read = v.error.isEmpty();
        if (v.read)
            disc.addTrack(discAt, sums.samplesAdded(), sums.spanCrc());
        discAt += uint64_t(lengths[i]) / 4;
        v.crc = sums.crc();
        v.accurateRipV1 = sums.accurateRipV1();
        v.accurateRipV2 = sums.accurateRipV2();
        if (v.read)
            v.match = matchAccurateRip(report->lookup, position, v.accurateRipV1, v.accurateRipV2);
    }
    report->discCrc = disc.crc();
    report->discCrcComplete = disc.complete();
    return true;
}

} // namespace tonvera::cd
