#include "cd/VerifyRip.h"

#include "cd/Checksums.h"
#include "cd/CueSheet.h"
#include "components/audiofile/AudioFile.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace tonvera::cd {

namespace {

// A ripped track's file opened for its samples: CD audio (44100 Hz, 16-bit, stereo) in a lossless
// format. Its length in sample frames, or -1 with why.
qint64 openRippedFile(AudioFile& file, const QString& path, QString* why)
{
    file.openRead(path);
    if (file.lastResult() < 0) {
        *why = file.errorString();
        return -1;
    }
    const QString format = file.formatName();
    if (format != QStringLiteral("WAV") && format != QStringLiteral("FLAC") && format != QStringLiteral("M4A (ALAC)")) {
        *why = QStringLiteral("%1 is lossy: only WAV, FLAC and ALAC rips can be checked").arg(format);
        return -1;
    }
    if (file.fileSampleRate() != 44100 || file.fileChannels() != 2 || file.sampleBits() != 16) {
        *why = QStringLiteral("not CD audio (44100 Hz, 16-bit, stereo)");
        return -1;
    }
    return file.length();
}

// The sheet or log target names: target itself, or in a folder its first cue sheet, else its first log.
QString listingOf(const QString& target, QString* why)
{
    if (!QFileInfo(target).isDir())
        return target;
    const QDir folder(target);
    for (const char* pattern : {"*.cue", "*.log"}) {
        const QStringList found = folder.entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name);
        if (!found.isEmpty())
            return folder.filePath(found.first());
    }
    *why = QStringLiteral("%1 holds no cue sheet and no rip log.").arg(target);
    return {};
}

} // namespace

bool verifyRip(const QString& target, const AccurateRipSource& source, VerifyReport* report, QString* why)
{
    *report = VerifyReport();
    report->source = listingOf(target, why);
    if (report->source.isEmpty())
        return false;
    report->fromLog = report->source.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive);
    CueSheet sheet;
    if (report->fromLog ? !readRipLog(report->source, &sheet, &report->logCheck, why)
                        : !readCueSheet(report->source, &sheet, why))
        return false;

    std::vector<std::unique_ptr<AudioFile>> files;
    std::vector<qint64> lengths;   // sample frames, -1 when unreadable
    for (const CueTrack& t : sheet.tracks) {
        VerifiedTrack& v = report->tracks.emplace_back();
        v.number = t.number;
        v.file = t.file;
        v.loggedCrc = t.loggedCrc;
        files.push_back(std::make_unique<AudioFile>());
        lengths.push_back(openRippedFile(*files.back(), t.file, &v.error));
    }
    discid::DiscToc toc = sheet.toc;
    if (toc.tracks.empty()) {
        uint32_t at = 0;
        for (size_t i = 0; i < sheet.tracks.size(); ++i) {
            if (sheet.tracks[i].number == 0)
                continue;
            toc.tracks.push_back({sheet.tracks[i].number, at, true});
            at += uint32_t(std::max<qint64>(lengths[i], 0) / 588);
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
    constexpr int BlockFrames = 1 << 16;
    for (size_t i = 0; i < report->tracks.size(); ++i) {
        VerifiedTrack& v = report->tracks[i];
        if (lengths[i] < 0)
            continue;
        const bool onDisc = v.number != 0;   // the hidden track lies before the disc's first track
        size_t position = 0;
        for (const discid::TocTrack& t : toc.tracks)
            position += t.isAudio && t.number < v.number ? 1 : 0;
        const uint64_t samples = uint64_t(lengths[i]);
        TrackChecksums sums(samples, onDisc && v.number == firstAudio, onDisc && v.number == lastAudio);
        const DiscCrc::Span counted = disc.countedPart(discAt, samples);
        sums.setSpan(counted.from, counted.to);
        for (;;) {
            const QVector<qint16> block = files[i]->readSamples(BlockFrames);
            if (block.isEmpty())
                break;
            sums.add(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()) * 2);
        }
        if (files[i]->lastResult() < 0)
            v.error = files[i]->errorString();
        else if (sums.samplesAdded() != samples)
            v.error = QStringLiteral("the file is cut short");
        v.read = v.error.isEmpty();
        v.crc = sums.crc();
        v.accurateRipV1 = sums.accurateRipV1();
        v.accurateRipV2 = sums.accurateRipV2();
        if (!onDisc)
            continue;
        if (v.read) {
            v.match = matchAccurateRip(report->lookup, position, v.accurateRipV1, v.accurateRipV2);
            disc.addTrack(discAt, samples, sums.spanCrc());
        }
        discAt += samples;
    }
    report->discCrc = disc.crc();
    report->discCrcComplete = disc.complete();
    return true;
}

} // namespace tonvera::cd
