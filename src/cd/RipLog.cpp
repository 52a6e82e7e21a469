/*
 * Finishes a CD rip and writes and reads its log. finishRip derives the disc IDs from the drive's
 * TOC, asks AccurateRip and CTDB, and matches each ripped track by its place among the disc's
 * audio tracks. It may mend differing tracks from CTDB parity and then match again, and it writes
 * the cue sheet and log beside the tracks through writeBeside. ripLogText builds the log and ends
 * it with a SHA-256 line over everything before it. checkRipLog tests that line, and readRipLog
 * turns a log back into a CueSheet of TOC, track files and copy CRCs. The verdict and summary
 * helpers share one rule for when a track is vouched for and when it is suspect.
 */
#include "cd/RipLog.h"

#include "cd/CtdbRepair.h"
#include "cd/CueSheet.h"
#include "components/audiofile/AudioFile.h"
#include "convert/OutputNaming.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>

namespace tonvera::cd {

namespace {

// ripLogText writes this prefix and checkRipLog looks for it, so both always agree.
const QByteArray ChecksumPrefix = "SHA-256: ";

// A positive offset gets a plus sign: 6 gives "+6", -30 stays "-30", and 0 gives "0".
QString sampleText(int samples) { return samples > 0 ? QStringLiteral("+%1").arg(samples) : QString::number(samples); }

// Disjoint runs of frames as "mm:ss.ff" or "mm:ss.ff-mm:ss.ff", comma-separated.
QString frameRuns(const std::vector<uint32_t>& frames)
{
    QStringList runs;
    // Expects frames in ascending order. Consecutive numbers join into one run: 10, 11, 12 and 20
    // give the runs 10-12 and 20.
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
            ++j;
        runs << (i == j ? framePosition(frames[i]) : framePosition(frames[i]) + '-' + framePosition(frames[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

// The peak as a percent of full scale (32768) with one decimal: 16384 gives "50.0 %".
QString percent(int peak) { return QStringLiteral("%1 %").arg(100.0 * peak / 32768.0, 0, 'f', 1); }

// Where a damaged track is first damaged, from its start.
uint32_t firstDamage(const TrackChecks& checks)
{
    // 0 when no frame is unstable.
    return checks.unstableFrames.empty() ? 0 : checks.unstableFrames.front();
}

// Writes text as a new file named name in folder, or "name (2)"... when that is taken; with taken given,
// not at all when name is taken (taken is set then). Its path, or empty with why.
QString writeBeside(const QString& folder, const QString& name, const QString& extension, const QByteArray& text,
                    QString* why, bool* taken = nullptr)
{
    // The text goes to a reserved temporary file first and is then moved to its final name, so a
    // file that is only partly written never carries that name.
    convert::OutputNamer namer(folder);
    const QString temporary = namer.reserveTemporary(name, extension, why);
    if (temporary.isEmpty())
        return {};
    QFile file(temporary);
    QString path;
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush()) {
        file.close();
        // Without taken, publish picks a free name. With taken, moveWithoutReplacing refuses to
        // replace an existing file and sets taken.
        if (!taken)
            path = namer.publish(temporary, name, extension, why);
        else if (const QString target = QDir(folder).filePath(name); convert::moveWithoutReplacing(temporary, target, taken, why))
            path = target;
    } else {
        *why = file.errorString();
    }
    // After any failure the temporary file is removed.
    if (path.isEmpty())
        QFile::remove(temporary);
    return path;
}

// The lossless formats a rip's tracks can be mended in (CtdbRepair.h).
bool mendable(const CdRipRequest& request)
{
    // MP3 output rules mending out; M4A counts only when it is lossless.
    return !request.mp3
           && (request.format == modes::Target::Wav || request.format == modes::Target::Flac
               || (request.format == modes::Target::M4a && request.qualities.m4aLossless));
}

// Mends the tracks that differ from CTDB with the parity of its most confident entry: the tracks' files
// (every audio track of the disc, ripped whole) are read back for the disc's parity, then written again
// mended (the damaged file kept beside), their checksums those of the mended files. The report's
// ctdbRepairNote says what came of it; a track that could not be mended adds a message.
void repairFromCtdb(const CdRipRequest& request, const cdrom::Drive& drive, CdRunReport& report)
{
    // Nothing happens unless some track differs from CTDB.
    if (std::none_of(report.tracks.begin(), report.tracks.end(),
                     [](const TrackReport& t) { return t.ctdb.status == CtdbMatch::Differs; }))
        return;
    if (!mendable(request)) {
        report.ctdbRepairNote = QStringLiteral("the tracks are not in a lossless format (WAV, FLAC, ALAC): not mended");
        return;
    }
    const std::vector<cdrom::Track>& tracks = drive.tracks();
    std::vector<TrackReport*> audio;   // the disc's audio tracks in order; null for one not ripped whole
    std::vector<uint64_t> starts, lengths;
    uint64_t discSamples = 0;
    for (const cdrom::Track& t : tracks) {
        if (!t.isAudio)
            continue;
        // A disc track counts only when a report entry has its number, ended Complete and has an
        // output file; otherwise its slot is null.
        const auto ripped = std::find_if(report.tracks.begin(), report.tracks.end(), [&](const TrackReport& r) {
            return r.number == t.number && r.result == RipResult::Complete && !r.output.isEmpty();
        });
        audio.push_back(ripped == report.tracks.end() ? nullptr : &*ripped);
        starts.push_back(discSamples);
        // Lengths are in samples, frames times 588: a 300-frame track is 176400 samples. starts
        // accumulates, so track k begins at the sum of the earlier lengths.
        lengths.push_back(uint64_t(t.frames()) * 588);
        discSamples += lengths.back();
    }
    std::optional<CtdbChecksums> parity;
    // Parity is computed only when the disc's length fits the layout and every audio track was
    // ripped whole; otherwise ctdbRepairPlan gets null.
    if (CtdbLayout(discSamples).valid() && std::find(audio.begin(), audio.end(), nullptr) == audio.end()) {
        parity.emplace(discSamples, starts, true);
        for (const TrackReport* track : audio) {
            AudioFile file;
            file.openRead(track->output);
            // Reads until the file reports a negative result or returns an empty block.
            while (file.lastResult() >= 0) {
                const QVector<qint16> block = file.readSamples(1 << 16);
                if (block.isEmpty())
                    break;
                parity->add(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()) * 2);
            }
        }
    }
    const CtdbRepairPlan plan = ctdbRepairPlan(parity ? &*parity : nullptr, report.ctdb, request.ctdb,
                                               request.ctdbMinConfidence, &report.ctdbRepairNote);
    if (plan.outcome != CtdbRepairPlan::Repairable)
        return;
    const DiscCrc disc(discSamples);
    bool allMended = true;
    for (size_t k = 0; k < audio.size(); ++k) {
        TrackReport& track = *audio[k];
        // A track the plan does not touch keeps its file and checksums.
        const size_t changed = ctdbSamplesChanged(plan, starts[k], lengths[k]);
        if (changed == 0)
            continue;
        // Fresh sums for the mended file. The two flags mark the disc's first and last audio
        // track, and the span limits the CTDB CRC to the part DiscCrc counts for this track.
        TrackChecksums sums(lengths[k], k == 0, k + 1 == audio.size());
        const DiscCrc::Span counted = disc.countedPart(starts[k], lengths[k]);
        sums.setSpan(counted.from, counted.to);
        QString why;
        // When a track fails, it keeps its old checksums, and the disc CRC is no longer taken as
        // complete.
        if (!repairTrackFile(track.output, starts[k], plan, &sums, &why)) {
            report.messages.append({QStringLiteral("Track %1 was not repaired from CTDB: %2").arg(track.number).arg(why)});
            allMended = false;
            continue;
        }
        track.ctdbRepairedSamples = changed;
        track.ctdbDamagedCopy = damagedCopyPath(track.output);
        track.checks.copyCrc = sums.crc();
        track.checks.accurateRipV1 = sums.accurateRipV1();
        track.checks.accurateRipV2 = sums.accurateRipV2();
        track.checks.ctdbCrc = sums.spanCrc();
    }
    // The disc CRC becomes the mended one only when every touched track was mended.
    if (allMended)
        report.discCrc = plan.repairedCrc;
    report.discCrcComplete = report.discCrcComplete && allMended;
}

} // namespace

discid::DiscToc discTocOf(const std::vector<cdrom::Track>& tracks)
{
    discid::DiscToc toc;
    for (const cdrom::Track& t : tracks)
        toc.tracks.push_back({t.number, t.start, t.isAudio});
    // The lead-out is the last track's end, or 0 when there are no tracks.
    toc.leadOut = tracks.empty() ? 0 : tracks.back().end;
    return toc;
}

QString trackVerdict(const TrackReport& track)
{
    // Tested in order of priority: states that ended the track, then damage not mended from CTDB,
    // then a hidden track, then the database results.
    if (track.result == RipResult::Failed)
        return QStringLiteral("failed");
    if (track.result == RipResult::Stopped)
        return QStringLiteral("stopped");
    if (track.result == RipResult::NotStarted)
        return QStringLiteral("not ripped, the rip was stopped before it");
    // Damage that was mended from CTDB is not reported as damage.
    if (track.checks.damaged() && !mendedFromCtdb(track))
        return QStringLiteral("damaged at ") + framePosition(firstDamage(track.checks));
    if (track.number == 0)
        return QStringLiteral("hidden track, not in AccurateRip");
    const QString mended = track.ctdbRepairedSamples == 0
                               ? QString()
                               : QStringLiteral("repaired from CTDB (%1 sample(s)), ").arg(track.ctdbRepairedSamples);
    const QString accurateRip = mended + accurateRipText(track.accurateRip);
    return track.ctdb.status == CtdbMatch::NotAsked ? accurateRip : accurateRip + QStringLiteral("; CTDB: ") + ctdbText(track.ctdb);
}

QString hiddenTrackText(const HiddenTrack& hidden)
{
    // Indexed by hidden.status, so this list must follow its enum's order.
    static const char* const outcomes[] = {"none", "not ripped (not asked for)", "silence: not ripped",
                                           "could not be read", "ripped as track 0"};
    return QStringLiteral("%1 before track 1, %2").arg(framePosition(hidden.frames), QLatin1String(outcomes[hidden.status]));
}

bool mendedFromCtdb(const TrackReport& track)
{
    // Counts only when CTDB says Accurate after the repair, as the second match in finishRip
    // decides.
    return track.ctdbRepairedSamples != 0 && track.ctdb.status == CtdbMatch::Accurate;
}

bool trackVouchedFor(const TrackReport& track)
{
    return track.accurateRip.status == AccurateRipMatch::Accurate || track.ctdb.status == CtdbMatch::Accurate;
}

bool trackSuspect(const TrackReport& track)
{
    // Suspect when damaged and not mended, or when a database calls the track wrong and neither
    // one says Accurate.
    return (track.checks.damaged() && !mendedFromCtdb(track))
           || (!trackVouchedFor(track)
               && (track.accurateRip.status == AccurateRipMatch::NotAccurate || track.ctdb.status == CtdbMatch::Differs));
}

QString ripSummaryText(const CdRunReport& report)
{
    int accurate = 0, unchecked = 0, suspect = 0, failed = 0;
    // Each track lands in exactly one count, tested in order: not Complete, suspect, vouched for,
    // unchecked.
    for (const TrackReport& track : report.tracks) {
        if (track.result != RipResult::Complete)
            ++failed;
        else if (trackSuspect(track))
            ++suspect;
        else if (trackVouchedFor(track))
            ++accurate;
        else
            ++unchecked;
    }
    // Accurate tracks are counted out of all tracks, failed ones included.
    QStringList parts{QStringLiteral("%1 of %2 track(s) accurate").arg(accurate).arg(report.tracks.size())};
    if (unchecked != 0)
        parts << QStringLiteral("%1 not checked by AccurateRip or CTDB").arg(unchecked);
    if (suspect != 0)
        parts << QStringLiteral("%1 damaged or NOT accurate").arg(suspect);
    if (failed != 0)
        parts << QStringLiteral("%1 failed or stopped").arg(failed);
    return parts.join(QStringLiteral(", "));
}

QByteArray ripLogText(const CdRipRequest& request, const cdrom::Drive& drive, const CdRunReport& report)
{
    QStringList lines;
    const std::vector<cdrom::Track>& tracks = drive.tracks();
    lines << QStringLiteral("Tonvera %1 CD rip log").arg(QStringLiteral(TONVERA_VERSION))
          << QStringLiteral("Date: %1").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
          << QStringLiteral("Drive: %1").arg(drive.info().name)
          << QStringLiteral("Read mode: %1%2").arg(readModeName(report.read.mode),
                 report.read.mode == ReadMode::Secure ? QStringLiteral(" (cdparanoia full checking, test and copy)") : QString())
          << QStringLiteral("Read offset: %1 samples").arg(sampleText(report.read.offsetSamples))
          << QString()
          << QStringLiteral("Table of contents")
          << QStringLiteral("  Track  Type   Start     Length    Pre-gap   Start frame  End frame");
    // Each row gives the number, the type, three positions, the start frame and the last frame
    // (end - 1). readRipLog's tocLine expects exactly this layout and adds the 1 back to get the
    // lead-out.
    for (const cdrom::Track& t : tracks)
        lines << QStringLiteral("  %1  %2  %3  %4  %5  %6  %7")
                     .arg(t.number, 5)
                     .arg(t.isAudio ? QStringLiteral("audio") : QStringLiteral("data "))
                     .arg(framePosition(t.start), 8)
                     .arg(framePosition(t.frames()), 8)
                     .arg(framePosition(t.pregap), 8)
                     .arg(t.start, 11)
                     .arg(t.end - 1, 9);
    if (report.hiddenTrack.status != HiddenTrack::None)
        lines << QStringLiteral("Hidden track one audio: ") + hiddenTrackText(report.hiddenTrack);
    lines << QString()
          << QStringLiteral("AccurateRip disc ID: %1-%2 (%3)")
                 .arg(discid::hex8(report.accurateRipIds.id1), discid::hex8(report.accurateRipIds.id2),
                      report.accurateRipIds.path())
          << QStringLiteral("CDDB disc ID: %1").arg(discid::hex8(report.accurateRipIds.cddb))
          << QStringLiteral("MusicBrainz disc ID: %1").arg(report.musicBrainzId)
          << QStringLiteral("CTDB TOC ID: %1").arg(report.ctdbTocId);
    switch (report.accurateRip.outcome) {
    case AccurateRipLookup::Found:
        lines << QStringLiteral("AccurateRip database: %1 pressing(s) found at %2%3")
                     .arg(report.accurateRip.pressings.size())
                     .arg(report.accurateRip.where,
                          report.accurateRip.otherPressings == 0 ? QString()
                              : QStringLiteral(" (and %1 of another disc, left out)").arg(report.accurateRip.otherPressings));
        break;
    case AccurateRipLookup::NotInDatabase:
        lines << QStringLiteral("AccurateRip database: the disc is not in the database (%1)").arg(report.accurateRip.where);
        break;
    case AccurateRipLookup::Unavailable:
        lines << (request.lookUpAccurateRip ? QStringLiteral("AccurateRip database: not checked, %1").arg(report.accurateRip.why)
                                            : QStringLiteral("AccurateRip database: not asked"));
        break;
    }
    lines << QStringLiteral("CTDB database: ")
                 + (request.lookUpCtdb ? ctdbLookupText(report.ctdb) : QStringLiteral("not asked"));

    // The Track, File and Copy CRC lines written here are the ones readRipLog parses, so their
    // wording must stay in step with its patterns.
    for (const TrackReport& track : report.tracks) {
        const TrackChecks& c = track.checks;
        // Two digits padded with zero, as in "Track 01"; a hidden track is written as "Track 00"
        // and read back as 0.
        lines << QString() << QStringLiteral("Track %1").arg(track.number, 2, 10, QLatin1Char('0'));
        lines << QStringLiteral("  File: %1").arg(track.output.isEmpty() ? QStringLiteral("(none)") : pathBesideTracks(report, track.output));
        if (track.result == RipResult::NotStarted) {
            lines << QStringLiteral("  Result: %1").arg(trackVerdict(track));
            continue;
        }
        lines << QStringLiteral("  Pre-gap: %1").arg(framePosition(track.pregap))
              << QStringLiteral("  Peak level: %1").arg(percent(c.peak))
              << QStringLiteral("  Copy CRC: %1").arg(discid::hex8(c.copyCrc));
        if (c.tested)
            lines << QStringLiteral("  Test CRC: %1%2").arg(discid::hex8(c.testCrc),
                         c.copyCrc == c.testCrc ? QStringLiteral(" (matches the copy)") : QStringLiteral(" (DIFFERS from the copy)"));
        lines << QStringLiteral("  AccurateRip v1: %1, v2: %2: %3")
                     .arg(discid::hex8(c.accurateRipV1), discid::hex8(c.accurateRipV2),
                          track.number == 0 ? QStringLiteral("a hidden track is not in the database")
                                            : accurateRipText(track.accurateRip));
        if (track.ctdb.status != CtdbMatch::NotAsked)
            lines << QStringLiteral("  CTDB CRC: %1: %2").arg(discid::hex8(c.ctdbCrc), ctdbText(track.ctdb));
        if (track.ctdbRepairedSamples != 0)
            lines << QStringLiteral("  Repaired from CTDB: %1 sample(s); the damaged file is kept as %2")
                         .arg(track.ctdbRepairedSamples)
                         .arg(pathBesideTracks(report, track.ctdbDamagedCopy));
        lines << QStringLiteral("  Reads of the track: %1").arg(c.passes);
        if (!c.rereadFrames.empty())
            lines << QStringLiteral("  Frames re-read until stable: %1").arg(frameRuns(c.rereadFrames));
        if (!c.unstableFrames.empty())
            lines << QStringLiteral("  Unstable frames: %1").arg(frameRuns(c.unstableFrames));
        lines << QStringLiteral("  Result: %1").arg(trackVerdict(track));
    }
    lines << QString();
    if (!report.coverNote.isEmpty())
        lines << QStringLiteral("Cover: %1").arg(report.coverNote);
    if (report.discCrcComplete)
        lines << QStringLiteral("CTDB CRC of the disc: %1").arg(discid::hex8(report.discCrc));
    if (!report.ctdbRepairNote.isEmpty())
        lines << QStringLiteral("CTDB repair: %1").arg(report.ctdbRepairNote);
    lines << QStringLiteral("Summary: ") + ripSummaryText(report);
    // The lines are joined with newlines and end with one; the hash covers exactly these bytes.
    QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // The checksum line comes last, and checkRipLog hashes everything before it.
    text += ChecksumPrefix + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
    return text;
}

LogCheck checkRipLog(const QByteArray& log)
{
    QByteArray body = log;
    // One trailing newline is dropped so the last line can be found. cut is where that line
    // starts, 0 when there is only one line.
    if (body.endsWith('\n'))
        body.chop(1);
    const qsizetype cut = body.lastIndexOf('\n') + 1;
    const QByteArray last = body.mid(cut).trimmed();
    if (!last.startsWith(ChecksumPrefix))
        return LogCheck::NoChecksum;
    // Hashes the raw log up to the checksum line, so any change above it, line endings included,
    // gives Edited.
    const QByteArray expected = QCryptographicHash::hash(log.left(cut), QCryptographicHash::Sha256).toHex();
    return last.mid(ChecksumPrefix.size()) == expected ? LogCheck::Intact : LogCheck::Edited;
}

bool readRipLog(const QString& path, CueSheet* sheet, LogCheck* check, QString* why)
{
    *sheet = CueSheet();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // Reads at most 64 MiB.
    const QByteArray text = file.read(64 << 20);
    *check = checkRipLog(text);
    const QDir folder = QFileInfo(path).dir();
    static const QRegularExpression tocLine(QStringLiteral("^\\s+(\\d+)\\s+(audio|data)\\s+\\S+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(\\d+)$"));
    static const QRegularExpression trackLine(QStringLiteral("^Track (\\d+)$"));
    static const QRegularExpression fileLine(QStringLiteral("^  File: (.+)$"));
    static const QRegularExpression crcLine(QStringLiteral("^  Copy CRC: ([0-9a-fA-F]{8})$"));
    bool inToc = false;
    int track = -1;
    for (const QByteArray& raw : text.split('\n')) {
        // The carriage return is removed so CRLF lines still match the anchored patterns.
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (line == QStringLiteral("Table of contents")) {
            // TOC rows count only between this heading and the next empty line.
            inToc = true;
        } else if (line.isEmpty()) {
            inToc = false;
        } else if (const auto tocEntry = tocLine.match(line); inToc && tocEntry.hasMatch()) {
            sheet->toc.tracks.push_back({tocEntry.captured(1).toInt(), tocEntry.captured(3).toUInt(), tocEntry.captured(2) == "audio"});
            // Every row sets the lead-out to its last frame plus one, so the last row's value
            // stands.
            sheet->toc.leadOut = tocEntry.captured(4).toUInt() + 1;
        } else if (const auto trackEntry = trackLine.match(line); trackEntry.hasMatch()) {
            track = trackEntry.captured(1).toInt();
        } else if (const auto fileEntry = fileLine.match(line); fileEntry.hasMatch() && track >= 0) {
            if (fileEntry.captured(1) != QStringLiteral("(none)"))
                sheet->tracks.push_back({track, folder.filePath(fileEntry.captured(1)), std::nullopt});
        } else if (const auto crcEntry = crcLine.match(line); crcEntry.hasMatch() && !sheet->tracks.empty()
                   && sheet->tracks.back().number == track) {
            sheet->tracks.back().loggedCrc = crcEntry.captured(1).toUInt(nullptr, 16);
        }
    }
    // A log with no File line is rejected.
    if (sheet->tracks.empty()) {
        *why = QStringLiteral("%1 names no track's file: it is not a rip log.").arg(path);
        return false;
    }
    return true;
}

void finishRip(const CdRipRequest& request, const cdrom::Drive& drive, CdRunReport& report, JobObserver& observer)
{
    const discid::DiscToc toc = discTocOf(drive.tracks());
    report.accurateRipIds = discid::accurateRipIds(toc);
    report.musicBrainzId = discid::musicBrainzId(toc);
    report.ctdbTocId = ctdbTocId(toc);
    // Lets both look-ups end early when the job is stopped.
    const auto cancelled = [&observer] { return observer.stopRequested(); };
    if (request.lookUpAccurateRip) {
        AccurateRipSource source = request.accurateRip;
        source.cancelled = cancelled;
        report.accurateRip = lookUpAccurateRip(report.accurateRipIds, source);
    }
    if (request.lookUpCtdb) {
        CtdbSource source = request.ctdb;
        source.cancelled = cancelled;
        report.ctdb = lookUpCtdb(toc, source);
    }
    // A track's place among the disc's audio tracks is its entry in the databases.
    const auto matchTracks = [&] {
        // The disc CRC is passed only when it covers the whole disc.
        const std::optional<uint32_t> discCrc = report.discCrcComplete ? std::optional(report.discCrc) : std::nullopt;
        for (TrackReport& track : report.tracks) {
            // position counts the audio tracks numbered below this one: with data track 1 and
            // audio tracks 2 and 3, track 3 is at 1.
            size_t position = 0;
            for (const cdrom::Track& t : drive.tracks())
                if (t.isAudio && t.number < track.number)
                    ++position;
            if (track.result != RipResult::Complete || track.number == 0)
                continue;
            track.accurateRip = matchAccurateRip(report.accurateRip, position, track.checks.accurateRipV1,
                                                 track.checks.accurateRipV2);
            if (request.lookUpCtdb)
                track.ctdb = matchCtdb(report.ctdb, position, track.checks.ctdbCrc, discCrc);
        }
    };
    matchTracks();
    if (request.lookUpCtdb && request.repairWithCtdb) {
        repairFromCtdb(request, drive, report);
        // Matched again because mended tracks have new checksums and the disc CRC may have
        // changed.
        matchTracks();
    }
    if (report.tracks.isEmpty())
        return;
    const QString album = request.release ? request.release->title : drive.discText().title;
    // The file stem is the release title, else the disc's CD-Text title, else "Rip".
    const QString stem = album.isEmpty() ? QStringLiteral("Rip") : album;
    const QString folder = report.trackFolder.isEmpty() ? request.outputFolder : report.trackFolder;
    // Both writes share why; each failure message reads it right after its own write.
    QString why;
    // A cue sheet is written only when one is asked for and some output exists.
    if (request.writeCue && !report.outputs.isEmpty()) {
        report.cuePath = writeBeside(folder, stem + QStringLiteral(".cue"), QStringLiteral(".cue"),
                                     cueSheetText(report, drive.tracks(), drive.discText()), &why);
        if (report.cuePath.isEmpty())
            report.messages.append({QStringLiteral("The cue sheet could not be written: %1").arg(why)});
    }
    if (request.writeLog) {
        report.logPath = writeBeside(folder, stem + QStringLiteral(".log"), QStringLiteral(".log"),
                                     ripLogText(request, drive, report), &why);
        if (report.logPath.isEmpty())
            report.messages.append({QStringLiteral("The rip log could not be written: %1").arg(why)});
    }
}

void saveCoverFile(const metadata::Cover& cover, CdRunReport& report)
{
    // Any type other than PNG is saved as JPEG.
    const bool png = cover.mimeType == QStringLiteral("image/png");
    const QString name = png ? QStringLiteral("cover.png") : QStringLiteral("cover.jpg");
    QString why;
    bool taken = false;
    // Passing taken makes writeBeside leave an existing cover file alone instead of picking a new
    // name.
    report.coverPath = writeBeside(report.trackFolder, name, png ? QStringLiteral(".png") : QStringLiteral(".jpg"),
                                   cover.data, &why, &taken);
    report.coverNote = !report.coverPath.isEmpty()
                           ? QStringLiteral("%1 saved beside the tracks").arg(name)
                           : taken ? QStringLiteral("%1 not saved: a file of that name is beside the tracks already, "
                                                    "and it was left as it was").arg(name)
                                   : QStringLiteral("%1 could not be saved: %2").arg(name, why);
}

} // namespace tonvera::cd
