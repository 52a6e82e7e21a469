/*
 * Checks lossless CD rips against AccurateRip and CTDB. verifyRip takes a cue sheet and/or rip
 * log, found in a folder or given directly, and turns their tracks into report entries, with the
 * log's CRCs merged into the sheet's. verifyFiles does the same for a bare file list with no table
 * of contents. Both hand over to checkTracks, which first opens every file for its length, builds
 * a table of contents from those lengths when none was given, looks the disc up, and then reads
 * each file for its checksums, the disc CRC and, with CTDB asked, the parity. When CTDB says a
 * track differs and the parity allows it, tracks are mended in place and matched again.
 */
#include "cd/VerifyRip.h"

#include "cd/Checksums.h"
#include "cd/CtdbRepair.h"
#include "cd/CueSheet.h"
#include "components/audiofile/AudioFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tonvera::cd {

// Returns the file's length in sample frames, or -1 with why set. Only 16-bit stereo 44100 Hz
// audio from WAV, FLAC or ALAC passes, since the checksums expect CD samples.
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
    // Entries are sorted by name, so with several matches the alphabetically first wins and the
    // rest are ignored.
    const QStringList found = folder.entryList({pattern}, QDir::Files, QDir::Name);
    return found.isEmpty() ? QString() : folder.filePath(found.first());
}

// Whether path lies in folder or below it, with ".." and links resolved (the path as given when it does
// not exist).
bool liesInside(const QString& path, const QString& folder)
{
    const QFileInfo file(path);
    // canonicalFilePath is empty for a missing file, hence the cleaned absolute path in that case.
    const QString resolved = file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
    // Both the folder's resolved and unresolved forms are tried, so a missing path still matches a
    // folder reached through links. The empty root is skipped because "/" alone would match every
    // absolute path, and the added '/' keeps "/a/bc" out of "/a/b".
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
        // Cleaned absolute paths let the same file named by the sheet and by the log compare equal
        // in holdAgainstLog.
        v.file = QDir::cleanPath(QFileInfo(t.file).absoluteFilePath());
        v.loggedCrc = t.loggedCrc;
        if (liesInside(v.file, folder)) {
            v.shownName = QDir(folder).relativeFilePath(v.file);
        } else {
            v.shownName = v.file;
            // A track with an error gets -1 as its length in checkTracks and is never opened.
            v.error = QStringLiteral("not read: it lies outside the folder of %1").arg(QFileInfo(listing).fileName());
        }
    }
}

// The log's CRCs on the sheet's tracks of the same number and file; a track only the log names is added
// in its place; one the two name different files for is not read.
void holdAgainstLog(const std::vector<VerifiedTrack>& logged, std::vector<VerifiedTrack>* tracks)
{
    for (const VerifiedTrack& l : logged) {
        // Tracks are matched by number only; the first sheet entry with that number is taken.
        const auto same = std::find_if(tracks->begin(), tracks->end(), [&](const VerifiedTrack& t) { return t.number == l.number; });
        if (same == tracks->end()) {
            // A track only the log names is appended; the sort below moves it into place.
            tracks->push_back(l);
        } else if (same->file != l.file) {
            same->error = QStringLiteral("not read: the cue sheet names %1 for the track, the log %2").arg(same->shownName, l.shownName);
        } else {
            same->loggedCrc = l.loggedCrc;
            // An error the sheet's entry already has, such as lying outside the folder, is kept
            // ahead of the log's.
            if (same->error.isEmpty())
                same->error = l.error;
        }
    }
    // A stable sort keeps the earlier order among entries of equal number.
    std::stable_sort(tracks->begin(), tracks->end(), [](const VerifiedTrack& a, const VerifiedTrack& b) { return a.number < b.number; });
}

// The track's place among the disc's audio tracks: its entry in the databases.
size_t audioPosition(const discid::DiscToc& toc, int number)
{
    // Counts the audio tracks numbered lower. For tracks 1 (audio), 2 (data), 3 (audio), track 3
    // gets position 1.
    return size_t(std::count_if(toc.tracks.begin(), toc.tracks.end(),
                                [&](const discid::TocTrack& t) { return t.isAudio && t.number < number; }));
}

// The tracks' lengths, their table of contents when toc has none (from the lengths), the look-ups, and
// each track's checksums from one read; with ctdb, the CTDB verdicts and, when a track differs, the
// repair its parity allows (made when ctdb->repair).
void checkTracks(discid::DiscToc toc, const AccurateRipSource& source, const CtdbCheck* ctdb, VerifyReport* report);

} // namespace

bool verifyRip(const QString& target, const AccurateRipSource& source, VerifyReport* report, QString* why,
               const CtdbCheck* ctdb)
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
    // The sheet's table of contents is preferred. When neither has one, checkTracks builds one
    // from the file lengths.
    checkTracks(sheet.toc.tracks.empty() ? logSheet.toc : sheet.toc, source, ctdb, report);
    return true;
}

void verifyFiles(const QString& folder, const QStringList& files, const AccurateRipSource& source, VerifyReport* report)
{
    *report = VerifyReport();
    for (const QString& path : files) {
        VerifiedTrack& v = report->tracks.emplace_back();
        // Files are numbered from 1 in the order given. With no table of contents and no CTDB
        // check, only AccurateRip and the CRCs apply.
        v.number = int(report->tracks.size());
        v.file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        v.shownName = QDir(folder).relativeFilePath(v.file);
    }
    checkTracks({}, source, nullptr, report);
}

namespace {

void checkTracks(discid::DiscToc toc, const AccurateRipSource& source, const CtdbCheck* ctdb, VerifyReport* report)
{
    // Each file opened on its own, for its length, then again for its samples.
    std::vector<qint64> lengths;   // sample frames, -1 when unreadable or refused
    // All lengths are needed before any reading, for the built table of contents and the disc's
    // sample count.
    for (VerifiedTrack& v : report->tracks) {
        AudioFile file;
        lengths.push_back(v.error.isEmpty() ? openRippedFile(file, v.file, &v.error) : -1);
    }
    if (toc.tracks.empty()) {
        // Each track starts where the one before ended, counted in whole frames of 588 samples.
        // Lengths of 1,000,000 and 500,000 give starts 0 and 1700 and lead-out 2550. The hidden
        // track 0 is left out, and unreadable files count as 0.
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
    report->ctdbTocId = ctdbTocId(toc);
    if (ctdb)
        report->ctdb = lookUpCtdb(toc, ctdb->source);

    int firstAudio = 0, lastAudio = 0;
    uint64_t discSamples = 0;
    std::vector<uint64_t> trackStarts;   // the audio tracks' first sample frames from the audio's start
    // Sums the disc's audio samples and notes each audio track's start and the first and last
    // audio numbers, whose edge samples AccurateRip skips.
    for (size_t i = 0; i < toc.tracks.size(); ++i) {
        if (!toc.tracks[i].isAudio)
            continue;
        firstAudio = firstAudio ? firstAudio : toc.tracks[i].number;
        lastAudio = toc.tracks[i].number;
        trackStarts.push_back(discSamples);
        // A track ends where the next entry starts, or at the lead-out for the last one.
        const uint32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadOut;
        discSamples += uint64_t(end - toc.tracks[i].start) * 588;
    }
    DiscCrc disc(discSamples);
    // With CTDB asked, the disc's parity too, to tell whether a track that differs can be mended.
    std::optional<CtdbChecksums> parity;
    // Parity is built only when the sample count gives a valid CTDB layout.
    if (ctdb && CtdbLayout(discSamples).valid())
        parity.emplace(discSamples, trackStarts, true);
    constexpr int BlockFrames = 1 << 16;
    uint64_t parityAt = 0;   // sample frames the parity has taken, in disc order
    std::vector<uint64_t> firstSamples(report->tracks.size(), 0);   // each track's start in the disc's audio
    // Gives a fresh checksum state for track i with its counted span of the disc CRC.
    // firstSamples[i] must be set before the call. It serves both the read and the mended file.
    const auto trackSums = [&](size_t i) {
        const VerifiedTrack& v = report->tracks[i];
        const bool onDisc = v.number != 0;   // the hidden track lies before the disc's first track
        const uint64_t samples = uint64_t(lengths[i]);
        TrackChecksums sums(samples, onDisc && v.number == firstAudio, onDisc && v.number == lastAudio);
        const DiscCrc::Span counted = disc.countedPart(firstSamples[i], samples);
        sums.setSpan(counted.from, counted.to);
        return sums;
    };
    const auto keepSums = [&](VerifiedTrack& v, const TrackChecksums& sums) {
        v.crc = sums.crc();
        v.accurateRipV1 = sums.accurateRipV1();
        v.accurateRipV2 = sums.accurateRipV2();
        v.ctdbCrc = sums.spanCrc();
        if (v.read && v.number != 0)
            v.match = matchAccurateRip(report->lookup, audioPosition(toc, v.number), v.accurateRipV1, v.accurateRipV2);
    };
    uint64_t discAt = 0;
    for (size_t i = 0; i < report->tracks.size(); ++i) {
        VerifiedTrack& v = report->tracks[i];
        if (lengths[i] < 0)
            continue;
        AudioFile file;
        // A length other than the first open's means the file changed; an error set by
        // openRippedFile is kept.
        if (openRippedFile(file, v.file, &v.error) != lengths[i]) {
            if (v.error.isEmpty())
                v.error = QStringLiteral("the file changed while it was checked");
            continue;
        }
        const bool onDisc = v.number != 0;
        const uint64_t samples = uint64_t(lengths[i]);
        firstSamples[i] = discAt;
        TrackChecksums sums = trackSums(i);
        // The parity takes samples only in disc order. A track read only in part leaves parityAt
        // behind discAt, so later tracks no longer feed it.
        const bool inOrder = parity && onDisc && parityAt == discAt;
        for (;;) {
            const QVector<qint16> block = file.readSamples(BlockFrames);
            if (block.isEmpty())
                break;
            const auto* bytes = reinterpret_cast<const uint8_t*>(block.constData());
            // A block holds interleaved 16-bit values. 65536 frames are 131072 values, 262144
            // bytes, and 65536 frames for parityAt.
            sums.add(bytes, size_t(block.size()) * 2);
            if (inOrder) {
                parity->add(bytes, size_t(block.size()) * 2);
                parityAt += uint64_t(block.size()) / 2;
            }
        }
        // A read error is reported ahead of a short file.
        if (file.lastResult() < 0)
            v.error = file.errorString();
        else if (sums.samplesAdded() != samples)
            v.error = QStringLiteral("the file is cut short");
        v.read = v.error.isEmpty();
        keepSums(v, sums);
        if (!onDisc)
            continue;
        // Only fully read tracks enter the disc CRC, while discAt still advances so later tracks
        // keep their places.
        if (v.read)
            disc.addTrack(discAt, samples, v.ctdbCrc);
        discAt += samples;
    }
    report->discCrc = disc.crc();
    report->discCrcComplete = disc.complete();
    if (!ctdb)
        return;
    // The disc CRC is matched only when every part of the disc was added.
    std::optional<uint32_t> discCrc = disc.complete() ? std::optional(disc.crc()) : std::nullopt;
    const auto matchAll = [&] {
        for (VerifiedTrack& v : report->tracks) {
            if (!v.read || v.number == 0)
                continue;
            // matchCtdb replaces the entry's verdict. A repairable flag from an earlier pass
            // survives only while the track still differs.
            const bool repairable = v.ctdb.repairable;
            v.ctdb = matchCtdb(report->ctdb, audioPosition(toc, v.number), v.ctdbCrc, discCrc);
            v.ctdb.repairable = repairable && v.ctdb.status == CtdbMatch::Differs;
        }
    };
    matchAll();
    if (std::none_of(report->tracks.begin(), report->tracks.end(),
                     [](const VerifiedTrack& v) { return v.ctdb.status == CtdbMatch::Differs; }))
        return;

    // A track differs: the most confident entry's parity tells whether, and where, the rip can be mended.
    const CtdbRepairPlan plan = ctdbRepairPlan(parity ? &*parity : nullptr, report->ctdb, ctdb->source,
                                               ctdb->minConfidence, &report->repairNote);
    if (plan.outcome != CtdbRepairPlan::Repairable)
        return;
    bool allMended = true, anyMended = false;
    for (size_t i = 0; i < report->tracks.size(); ++i) {
        VerifiedTrack& v = report->tracks[i];
        if (v.number == 0 || !v.read)
            continue;
        // The samples the plan changes within this track's span; with none, the track needs no
        // mending.
        v.repairSamples = ctdbSamplesChanged(plan, firstSamples[i], uint64_t(lengths[i]));
        if (v.repairSamples == 0)
            continue;
        v.ctdb.repairable = true;
        if (!ctdb->repair)
            continue;
        // Fresh sums let the repair recompute the mended file's checksums.
        TrackChecksums mended = trackSums(i);
        if (!repairTrackFile(v.file, firstSamples[i], plan, &mended, &v.repairError)) {
            allMended = false;
            continue;
        }
        v.damagedCopy = damagedCopyPath(v.file);
        keepSums(v, mended);
        anyMended = true;
    }
    if (anyMended) {
        // The plan's repaired disc CRC is used only if every needed repair succeeded; otherwise no
        // disc CRC is matched and the CRC is marked incomplete.
        discCrc = allMended ? std::optional(plan.repairedCrc) : std::nullopt;
        report->discCrc = allMended ? plan.repairedCrc : report->discCrc;
        report->discCrcComplete = report->discCrcComplete && allMended;
        // Tracks are matched again with the mended checksums.
        matchAll();
    }
}

} // namespace

} // namespace tonvera::cd
