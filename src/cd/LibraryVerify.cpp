/*
 * Walks a library folder tree, takes each folder that holds WAV, FLAC or M4A tracks as an album,
 * and checks the albums on several worker threads that draw the next album index from one shared
 * atomic counter. Each album is checked from its cue sheet or log through verifyRip, or, when
 * there is none or it fails, from its tracks in disc order through verifyFiles. CTDB is then
 * asked, its entries are matched per track, and a verdict is chosen. One Services object holds a
 * Pace per service, so requests from all threads to AccurateRip and to CTDB are spaced by the
 * request's interval. An album that differs may be read a second time to test whether a CTDB
 * entry's parity would mend it.
 */
#include "cd/LibraryVerify.h"

#include "common/Job.h"
#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/TagFile.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace tonvera::cd {

namespace {

// Stereo sample frames in one CD frame (2352 bytes at 4 bytes a frame); a track whose length is no
// multiple of this cannot be a CD track.
constexpr qint64 FrameSamples = 588;
// findAlbums, tracksInOrder and checkAlbum's listing all use this one list, so a folder found as
// an album is also one whose tracks get listed.
const QStringList TrackPatterns = {QStringLiteral("*.wav"), QStringLiteral("*.flac"), QStringLiteral("*.m4a")};

// The requests to one service: each waits for its turn, at least interval after the one before.
class Pace {
public:
    explicit Pace(std::chrono::milliseconds interval) : m_interval(interval) {}

    // Returns at this request's turn; false when the job was stopped first.
    bool wait(JobContext& context)
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point turn;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // The turn is reserved under the lock: the later of now and the last reserved turn,
            // with m_next pushed one interval past it. With an interval of 1000 ms and three
            // threads calling at once, the turns fall at 0, 1000 and 2000 ms from now.
            turn = std::max(Clock::now(), m_next);
            m_next = turn + m_interval;
        }
        // Sleeps in slices of at most 50 ms, so a stop is noticed within about 50 ms rather than
        // after the whole wait. A stopped caller's reserved turn stays reserved, and later callers
        // still wait behind it.
        for (Clock::time_point now = Clock::now(); now < turn; now = Clock::now()) {
            if (context.stopRequested())
                return false;
            std::this_thread::sleep_for(std::min<Clock::duration>(turn - now, std::chrono::milliseconds(50)));
        }
        // Tested once more after the wait, so a turn that was already due still yields false when
        // the job was stopped.
        return !context.stopRequested();
    }

private:
    const std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    // Starts at the clock's epoch, so the first caller's turn is now.
    std::chrono::steady_clock::time_point m_next{};
};

// Shared by every worker thread of one verifyLibrary call. It holds references to the request and
// the job, so both must outlive it. Its two paces are shared by all albums.
struct Services {
    const LibraryVerifyRequest& request;
    JobContext& context;
    Pace accurateRip, ctdb;

    // A request to CTDB at its turn; false when none may be made.
    bool mayAskCtdb() { return request.lookUp && ctdb.wait(context); }
    // Each call returns a copy of the request's source with responseFile cleared and a
    // beforeRequest hook that waits for the AccurateRip pace. With lookUp false the hook returns
    // false at once, without waiting. The hook captures this, so the copy must not outlive the
    // Services.
    AccurateRipSource accurateRipSource()
    {
        AccurateRipSource source = request.accurateRip;
        source.responseFile.clear();
        source.beforeRequest = [this] { return request.lookUp && accurateRip.wait(context); };
        return source;
    }
};

// Listing a folder needs both read and search (execute) permission; findAlbums and checkAlbum both
// test this before they list.
bool canEnter(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isReadable() && info.isExecutable();
}

// The folders below folder (itself too) that hold tracks or cannot be entered; leaf folders without tracks
// go to withoutRips.
void findAlbums(const QString& folder, QStringList* albums, QStringList* withoutRips)
{
    // A folder that cannot be entered is still listed as an album, so checkAlbum reports it as
    // Unreadable instead of it dropping out of the report.
    if (!canEnter(folder)) {
        albums->append(folder);
        return;
    }
    const QDir dir(folder);
    // Symbolic links are skipped, which also keeps the recursion from looping through a link to a
    // parent folder.
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    // A folder with tracks is an album, and its subfolders are still searched. A folder with
    // neither tracks nor subfolders goes to withoutRips. A folder with only subfolders is listed
    // nowhere.
    if (!dir.entryList(TrackPatterns, QDir::Files).isEmpty())
        albums->append(folder);
    else if (subfolders.isEmpty())
        withoutRips->append(folder);
    for (const QString& sub : subfolders)
        findAlbums(dir.filePath(sub), albums, withoutRips);
}

// Whether name a comes before b, runs of digits compared as numbers ("2 x" before "10 x").
bool namedBefore(const QString& a, const QString& b)
{
    // i and j advance separately, because skipping leading zeros can leave the two names at
    // different positions.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Outside runs of digits, characters compare by their code unit.
        if (!a[i].isDigit() || !b[j].isDigit()) {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i, ++j;
            continue;
        }
        // Skips leading zeros, then returns the rest of the digit run and leaves *at just past the
        // run.
        const auto digits = [](const QString& s, qsizetype* at) {
            while (*at < s.size() && s[*at] == QLatin1Char('0'))
                ++*at;
            const qsizetype from = *at;
            while (*at < s.size() && s[*at].isDigit())
                ++*at;
            return QStringView(s).mid(from, *at - from);
        };
        const QStringView x = digits(a, &i), y = digits(b, &j);
        // Once leading zeros are skipped, a longer run is a larger number. For "2 x" and "10 x"
        // the runs "2" and "10" differ in length, so "2 x" comes first. Runs of equal length
        // compare digit by digit.
        if (x.size() != y.size())
            return x.size() < y.size();
        if (x != y)
            return x < y;
    }
    // The name with fewer characters left comes first. Equal rests give false, so "07" and "7" are
    // ordered neither way.
    return a.size() - i < b.size() - j;
}

// The album's tracks in the disc's order: by their tags' track numbers when every track has its own, else
// by name, numbers in names compared as numbers.
QStringList tracksInOrder(const QDir& folder)
{
    // The list is sorted by plain name first and then stable-sorted by namedBefore, so names it
    // counts as equal (such as "07" and "7") keep their plain name order.
    QStringList names = folder.entryList(TrackPatterns, QDir::Files, QDir::Name);
    std::stable_sort(names.begin(), names.end(), namedBefore);
    std::vector<std::pair<int, QString>> numbered;
    std::set<int> numbers;
    for (const QString& name : names) {
        audioinfo::TagSet tags;
        // A file whose tags cannot be read gets number 0, which rules out tag order for the whole
        // album.
        const int number = audioinfo::TagFile().read(folder.filePath(name), tags) ? tags.track : 0;
        numbered.emplace_back(number, folder.filePath(name));
        numbers.insert(number);
    }
    // The set is as large as the list only when no number repeats. Tags 1, 2, 2 give a set of two
    // for three files, so the name order stays. Any 0 also keeps the name order.
    if (numbers.size() == numbered.size() && !numbers.count(0))
        std::sort(numbered.begin(), numbered.end());
    QStringList paths;
    for (const auto& [number, path] : numbered)
        paths << path;
    return paths;
}

// Why the tracks (opened one at a time) cannot be a disc's: a track that cannot be read, or one whose
// length is no whole number of CD frames; empty when they can.
QString whyNoDisc(const QDir& folder, const QStringList& tracks, AlbumCheck::Verdict* verdict)
{
    QStringList unreadable, notCd;
    for (const QString& path : tracks) {
        AudioFile file;
        QString why;
        // A negative length means the file could not be opened, with why set.
        const qint64 samples = openRippedFile(file, path, &why);
        if (samples < 0)
            unreadable << QStringLiteral("%1: %2").arg(folder.relativeFilePath(path), why);
        else if (samples % FrameSamples != 0)
            notCd << QStringLiteral("%1 is %2 samples long, not a whole number of CD frames (%3 samples each)")
                         .arg(folder.relativeFilePath(path)).arg(samples).arg(FrameSamples);
    }
    *verdict = unreadable.isEmpty() ? AlbumCheck::NotCdRip : AlbumCheck::Unreadable;
    // Unreadable files outrank wrong lengths: when any file is unreadable, only those are
    // reported. Otherwise the verdict is NotCdRip even when the text is empty, and checkAlbum then
    // replaces that verdict.
    return (unreadable.isEmpty() ? notCd : unreadable).join(QStringLiteral("; "));
}

// The CTDB entries that describe this disc: their track CRCs per audio track, or their disc's TOC.
bool entryOfDisc(const CtdbEntry& entry, const discid::DiscToc& toc, size_t audioTracks)
{
    // An entry with one track CRC per audio track is taken even when its TOC string differs from
    // the rip's.
    return entry.trackCrcs.size() == audioTracks || ctdbTocString(entry.toc) == ctdbTocString(toc);
}

// Each audio track's CTDB verdict: the confidence of the entries whose CRC of the track (or of the whole
// disc, for an entry without track CRCs) is the track's.
void matchCtdb(AlbumCheck* album)
{
    const VerifyReport& rip = album->rip;
    // There is one match for each entry of rip.tracks, hidden tracks included, so the indexes line
    // up. Every match starts as NotChecked.
    album->ctdbTracks.assign(rip.tracks.size(), {});
    size_t audioTracks = 0;
    for (const VerifiedTrack& t : rip.tracks)
        audioTracks += t.number != 0 ? 1 : 0;
    // position counts only audio tracks and gives the index into an entry's trackCrcs. It advances
    // before the read test, so an unread track still takes its slot; for tracks 0, 1 and 2, track
    // 1 is at index 0.
    size_t position = 0;
    for (size_t i = 0; i < rip.tracks.size(); ++i) {
        const VerifiedTrack& t = rip.tracks[i];
        if (t.number == 0)
            continue;
        CtdbTrackMatch& match = album->ctdbTracks[i];
        const size_t at = position++;
        // Unread tracks and a look-up that failed stay NotChecked.
        if (!t.read || album->ctdb.outcome == CtdbLookup::Unavailable)
            continue;
        // A track stays NotInDatabase when no entry is of this disc.
        match.status = CtdbTrackMatch::NotInDatabase;
        for (const CtdbEntry& e : album->ctdb.entries) {
            if (!entryOfDisc(e, rip.toc, audioTracks))
                continue;
            // Any entry of this disc makes the track Differs unless an earlier entry already
            // matched; Accurate is never lowered.
            match.status = match.status == CtdbTrackMatch::Accurate ? match.status : CtdbTrackMatch::Differs;
            // Entries with per-track CRCs compare this track's CRC. Other entries compare the
            // whole disc's CRC, which counts only when the rip computed it completely.
            const bool same = e.trackCrcs.size() == audioTracks ? e.trackCrcs[at] == t.ctdbCrc
                                                                 : rip.discCrcComplete && e.crc == rip.discCrc;
            if (same) {
                match.status = CtdbTrackMatch::Accurate;
                // Confidence sums over all matching entries: two entries of confidence 5 and 3
                // that both hold the CRC give 8.
                match.confidence += e.confidence;
            }
        }
    }
}

// The best CTDB entry of this disc that has parity; null when none.
const CtdbEntry* entryWithParity(const AlbumCheck& album)
{
    // An entry needs a parity count above 0, a parity file and an exact TOC match. Only a strictly
    // larger confidence replaces best, so ties keep the first entry.
    const CtdbEntry* best = nullptr;
    const QString toc = ctdbTocString(album.rip.toc);
    for (const CtdbEntry& e : album.ctdb.entries)
        if (e.npar > 0 && !e.parityFile.isEmpty() && ctdbTocString(e.toc) == toc && (!best || e.confidence > best->confidence))
            best = &e;
    return best;
}

// Whether entry's parity mends the album's audio, from a second read with parity (one file open at a
// time); sets the album's repair fields.
bool mendsAlbum(const CtdbEntry& entry, Services& services, AlbumCheck* album)
{
    const CtdbAudio audio = ctdbAudio(album->rip.toc);
    CtdbChecksums sums(audio.samples, audio.trackStarts, true);
    // The parity layout accepts only disc lengths within its limits; outside them no repair is
    // tried.
    if (!sums.layout().valid()) {
        album->notRepairable = QStringLiteral("the disc is too short or too long for CTDB's parity");
        return false;
    }
    // Reads in blocks of 65536. Each block holds 16-bit values, so its size times 2 gives bytes.
    constexpr int BlockFrames = 1 << 16;
    // Tracks are fed in rip order with hidden tracks skipped, so the bytes arrive in the order of
    // the disc's audio tracks.
    for (const VerifiedTrack& t : album->rip.tracks) {
        if (t.number == 0)
            continue;
        AudioFile file;
        QString why;
        if (openRippedFile(file, t.file, &why) < 0) {
            album->notRepairable = QStringLiteral("%1 could not be read again: %2").arg(t.shownName, why);
            return false;
        }
        for (QVector<qint16> block = file.readSamples(BlockFrames); !block.isEmpty(); block = file.readSamples(BlockFrames)) {
            // A stop returns false with notRepairable left as it was, so the album stays Differs.
            if (services.context.stopRequested())
                return false;
            sums.add(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()) * 2);
        }
    }
    // Short tracks are caught here, before any request to CTDB is made.
    if (!sums.complete()) {
        album->notRepairable = QStringLiteral("the tracks are shorter than the disc");
        return false;
    }
    // Parity is fetched only once the local sums are complete, after waiting for the CTDB pace.
    if (!services.mayAskCtdb()) {
        album->notRepairable = QStringLiteral("the parity was not fetched");
        return false;
    }
    CtdbSyndromes syndromes;
    QString why;
    // The parity asked for is capped at CtdbMaxNpar.
    if (!fetchCtdbSyndromes(entry, services.request.ctdb, std::min(entry.npar, CtdbMaxNpar), &syndromes, &why)) {
        album->notRepairable = why;
        return false;
    }
    const CtdbRepairPlan plan = planCtdbRepair(sums, syndromes, entry.crc);
    if (plan.outcome != CtdbRepairPlan::Repairable) {
        // Matches means the audio already is the entry's, so there is nothing to repair.
        album->notRepairable = plan.outcome == CtdbRepairPlan::Matches ? QStringLiteral("the audio is the entry's") : plan.why;
        return false;
    }
    album->repairEntryId = entry.id;
    album->samplesToRepair = plan.samplesChanged();
    return true;
}

// Picks the verdict in this order: any unread track gives Unreadable; else any difference gives
// Repairable or Differs; else Accurate when every audio track is vouched for; else Unknown.
AlbumCheck::Verdict verdictOf(AlbumCheck* album, Services& services)
{
    bool allVouched = true, anyDiffers = false;
    QStringList unreadable;
    for (size_t i = 0; i < album->rip.tracks.size(); ++i) {
        const VerifiedTrack& t = album->rip.tracks[i];
        // Unread tracks are collected before the number test, so an unread hidden track also makes
        // the album Unreadable.
        if (!t.read) {
            unreadable << QStringLiteral("%1: %2").arg(t.shownName, t.error);
            continue;
        }
        if (t.number == 0)
            continue;
        const bool byAccurateRip = t.match.status == AccurateRipMatch::Accurate;
        const bool byCtdb = album->ctdbTracks[i].status == CtdbTrackMatch::Accurate;
        allVouched = allVouched && (byAccurateRip || byCtdb);
        // A track differs when its sums differ from its log, or when one database calls it wrong
        // and the other does not vouch for it. AccurateRip's NotAccurate together with CTDB's
        // Accurate does not count.
        anyDiffers = anyDiffers || t.differsFromLog()
                  || (!byCtdb && t.match.status == AccurateRipMatch::NotAccurate)
                  || (!byAccurateRip && album->ctdbTracks[i].status == CtdbTrackMatch::Differs);
    }
    if (!unreadable.isEmpty()) {
        album->problem = unreadable.join(QStringLiteral("; "));
        return AlbumCheck::Unreadable;
    }
    if (anyDiffers) {
        // Only an album with a parity entry is read again. mendsAlbum may wait for the CTDB pace
        // and sets notRepairable when it fails.
        const CtdbEntry* entry = entryWithParity(*album);
        if (entry && mendsAlbum(*entry, services, album))
            return AlbumCheck::Repairable;
        return AlbumCheck::Differs;
    }
    return allVouched ? AlbumCheck::Accurate : AlbumCheck::Unknown;
}

AlbumCheck checkAlbum(const QString& folder, Services& services)
{
    AlbumCheck album;
    album.folder = folder;
    // Repeats findAlbums' test, since a folder listed because it could not be entered must still
    // get a verdict.
    if (!canEnter(folder)) {
        album.verdict = AlbumCheck::Unreadable;
        album.problem = QStringLiteral("the folder cannot be read: permission denied");
        return album;
    }
    const QDir dir(folder);
    // A sheet or log that cannot be read (another program's log, say) leaves the tracks' lengths.
    const bool listed = !dir.entryList({QStringLiteral("*.cue"), QStringLiteral("*.log")}, QDir::Files).isEmpty();
    // Falls back to the tracks when the folder has no sheet or log, or when verifyRip returns
    // false.
    if (!listed || !verifyRip(folder, services.accurateRipSource(), &album.rip, &album.listingUnused)) {
        const QStringList tracks = tracksInOrder(dir);
        // whyNoDisc opens every track once. A nonempty problem ends the check with its verdict
        // (NotCdRip or Unreadable), and no service is asked.
        album.problem = whyNoDisc(dir, tracks, &album.verdict);
        if (!album.problem.isEmpty())
            return album;
        verifyFiles(folder, tracks, services.accurateRipSource(), &album.rip);
    }
    // CTDB is asked only when a TOC is known and the CTDB pace gives a turn.
    if (!album.rip.toc.tracks.empty() && services.mayAskCtdb())
        album.ctdb = lookUpCtdb(album.rip.toc, services.request.ctdb);
    else
        album.ctdb.why = QStringLiteral("the database was not asked");
    // Runs even without a look-up, so ctdbTracks holds one entry per track for verdictOf to index.
    matchCtdb(&album);
    album.verdict = verdictOf(&album, services);
    return album;
}

} // namespace

LibraryVerifyReport verifyLibrary(const LibraryVerifyRequest& request, JobContext& context)
{
    LibraryVerifyReport report;
    if (!QFileInfo(request.library).isDir()) {
        report.why = QStringLiteral("%1 is no folder.").arg(request.library);
        return report;
    }
    QStringList albums;
    // The root is made absolute, so each album's folder is absolute as well.
    findAlbums(QDir(request.library).absolutePath(), &albums, &report.withoutRips);
    // Sorting by path makes the report's order and the progress indexes independent of the walk.
    std::sort(albums.begin(), albums.end());
    // The slots are sized up front, and each worker writes only the slot of the index it drew, so
    // no lock guards report.albums.
    report.albums.resize(size_t(albums.size()));
    context.setTotal(int(albums.size()));

    Services services{request, context, Pace(request.interval), Pace(request.interval)};
    std::atomic<int> next{0};
    const auto work = [&] {
        // next++ is atomic, so each index goes to exactly one thread. A stop ends each worker
        // before its next album and leaves the remaining slots at their defaults.
        for (int i = next++; i < albums.size() && !context.stopRequested(); i = next++) {
            context.beginItem(i, albums[i]);
            report.albums[size_t(i)] = checkAlbum(albums[i], services);
            context.endItem(i);
        }
    };
    const int cores = std::max(1, QThread::idealThreadCount());
    // Uses request.jobs, or the core count when jobs is 0 or less, clamped to between 1 and the
    // number of albums. For example, jobs 0 on 8 cores with 3 albums gives 3 threads; with no
    // albums it gives 1.
    runOnThreads(std::clamp(request.jobs > 0 ? request.jobs : cores, 1, std::max(1, int(albums.size()))), work);
    // Reflects a stop made at any time, even one made after the last album was done.
    report.cancelled = context.stopRequested();
    return report;
}

QString albumVerdictText(AlbumCheck::Verdict verdict)
{
    // Indexed by the Verdict value, so this list must follow the enum's order.
    static const char* const texts[] = {"accurate", "repairable", "differs", "unknown", "not a CD rip", "unreadable"};
    return QString::fromLatin1(texts[int(verdict)]);
}

QString ctdbTrackText(const CtdbTrackMatch& match)
{
    switch (match.status) {
    case CtdbTrackMatch::Accurate:
        return QStringLiteral("accurate (confidence %1)").arg(match.confidence);
    case CtdbTrackMatch::Differs:
        return QStringLiteral("differs");
    case CtdbTrackMatch::NotInDatabase:
        return QStringLiteral("not in database");
    case CtdbTrackMatch::NotChecked:
        // NotChecked falls through to the shared return after the switch.
        break;
    }
    return QStringLiteral("not checked");
}

} // namespace tonvera::cd
