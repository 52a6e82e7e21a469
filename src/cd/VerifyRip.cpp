#include "cd/VerifyRip.h"

#include "cd/Checksums.h"
#include "cd/CueSheet.h"
#include "components/audiofile/AudioFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tonvera::cd {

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

namespace {

// The first file of folder that matches pattern; empty when none.
QString firstIn(const QDir& folder, const QString& pattern)
{
    const QStringList found = folder.entryList({pattern}, QDir::Files, QDir::Name);
    return found.isEmpty() ? QString() : folder.filePath(found.first());
}

// Whether path lies in folder or below it, with ".." and links resolved (the path as given when it does
// not exist).
bool liesInside(const QString& path, const QString& folder)
{
    const QFileInfo file(path);
    const QString resolved = file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
    for (const QString& root : {QFileInfo(folder).canonicalFilePath(), QDir::cleanPath(QFileInfo(folder).absoluteFilePath())})
        if (!root.isEmpty() && resolved.startsWith(root + QLatin1Char('/')))
            return true;
    return false;
}

// The tracks of sheet as report entries; those outside listing's folder are refused.
void addTracks(const CueSheet& sheet, const QString& listing, std::vector<VerifiedTrack>* tracks)
{
    const QString folder = QFileInfo(listing).absolutePath();
    for (const CueTrack& t : sheet.tracks) {
        VerifiedTrack& v = tracks->emplace_back();
        v.number = t.number;
        v.file = QDir::cleanPath(QFileInfo(t.file).absoluteFilePath());
        v.loggedCrc = t.loggedCrc;
        if (liesInside(v.file, folder)) {
            v.shownName = QDir(folder).relativeFilePath(v.file);
        } else {
            v.shownName = v.file;
            v.error = QStringLiteral("not read: it lies outside the folder of %1").arg(QFileInfo(listing).fileName());
        }
    }
}

// The log's CRCs on the sheet's tracks of the same number and file; a track only the log names is added
// in its place; one the two name different files for is not read.
void holdAgainstLog(const std::vector<VerifiedTrack>& logged, std::vector<VerifiedTrack>* tracks)
{
    for (const VerifiedTrack& l : logged) {
        const auto same = std::find_if(tracks->begin(), tracks->end(), [&](const VerifiedTrack& t) { return t.number == l.number; });
        if (same == tracks->end()) {
            tracks->push_back(l);
        } else if (same->file != l.file) {
            same->error = QStringLiteral("not read: the cue sheet names %1 for the track, the log %2").arg(same->shownName, l.shownName);
        } else {
            same->loggedCrc = l.loggedCrc;
            if (same->error.isEmpty())
                same->error = l.error;
        }
    }
    std::stable_sort(tracks->begin(), tracks->end(), [](const VerifiedTrack& a, const VerifiedTrack& b) { return a.number < b.number; });
}

// The tracks' lengths, their table of contents when toc has none (from the lengths), the look-up, and
// each track's checksums from one read.
void checkTracks(discid::DiscToc toc, const AccurateRipSource& source, VerifyReport* report);

} // namespace

bool verifyRip(const QString& target, const AccurateRipSource& source, VerifyReport* report, QString* why)
{
    *report = VerifyReport();
    if (QFileInfo(target).isDir()) {
        const QDir folder(target);
        report->cueSheet = firstIn(folder, QStringLiteral("*.cue"));
        report->log = firstIn(folder, QStringLiteral("*.log"));
        if (report->cueSheet.isEmpty() && report->log.isEmpty()) {
            *why = QStringLiteral("%1 holds no cue sheet and no rip log.").arg(target);
            return false;
        }
    } else {
        (target.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive) ? report->log : report->cueSheet) = target;
    }
    CueSheet sheet, logSheet;
    if (!report->cueSheet.isEmpty()) {
        if (!readCueSheet(report->cueSheet, &sheet, why))
            return false;
        addTracks(sheet, report->cueSheet, &report->tracks);
    }
    if (report->hasLog()) {
        if (!readRipLog(report->log, &logSheet, &report->logCheck, why))
            return false;
        std::vector<VerifiedTrack> logged;
        addTracks(logSheet, report->log, &logged);
        holdAgainstLog(logged, &report->tracks);
    }
    checkTracks(sheet.toc.tracks.empty() ? logSheet.toc : sheet.toc, source, report);
    return true;
}

void verifyFiles(const QString& folder, const QStringList& files, const AccurateRipSource& source, VerifyReport* report)
{
    *report = VerifyReport();
    for (const QString& path : files) {
        VerifiedTrack& v = report->tracks.emplace_back();
        v.number = int(report->tracks.size());
        v.file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        v.shownName = QDir(folder).relativeFilePath(v.file);
    }
    checkTracks({}, source, report);
}

namespace {

void checkTracks(discid::DiscToc toc, const AccurateRipSource& source, VerifyReport* report)
{
    // Each file opened on its own, for its length, then again for its samples.
    std::vector<qint64> lengths;   // sample frames, -1 when unreadable or refused
    for (VerifiedTrack& v : report->tracks) {
        AudioFile file;
        lengths.push_back(v.error.isEmpty() ? openRippedFile(file, v.file, &v.error) : -1);
    }
    if (toc.tracks.empty()) {
        uint32_t at = 0;
        for (size_t i = 0; i < report->tracks.size(); ++i) {
            if (report->tracks[i].number == 0)
                continue;
            toc.tracks.push_back({report->tracks[i].number, at, true});
            at += uint32_t(std::max<qint64>(lengths[i], 0) / 588);
        }
        toc.leadOut = at;
    }
    report->toc = toc;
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
        AudioFile file;
        if (openRippedFile(file, v.file, &v.error) != lengths[i]) {
            if (v.error.isEmpty())
                v.error = QStringLiteral("the file changed while it was checked");
            continue;
        }
        const bool onDisc = v.number != 0;   // the hidden track lies before the disc's first track
        size_t position = 0;
        for (const discid::TocTrack& t : toc.tracks)
            position += t.isAudio && t.number < v.number ? 1 : 0;
        const uint64_t samples = uint64_t(lengths[i]);
        TrackChecksums sums(samples, onDisc && v.number == firstAudio, onDisc && v.number == lastAudio);
        const DiscCrc::Span counted = disc.countedPart(discAt, samples);
        sums.setSpan(counted.from, counted.to);
        for (;;) {
            const QVector<qint16> block = file.readSamples(BlockFrames);
            if (block.isEmpty())
                break;
            sums.add(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()) * 2);
        }
        if (file.lastResult() < 0)
            v.error = file.errorString();
        else if (sums.samplesAdded() != samples)
            v.error = QStringLiteral("the file is cut short");
        v.read = v.error.isEmpty();
        v.crc = sums.crc();
        v.accurateRipV1 = sums.accurateRipV1();
        v.accurateRipV2 = sums.accurateRipV2();
        v.ctdbCrc = sums.spanCrc();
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
}

} // namespace

} // namespace tonvera::cd
