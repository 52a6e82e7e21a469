// tonvera-cli verify --recursive [--json] [--jobs N] [--no-lookup] LIBRARY: every album below LIBRARY
// checked against AccurateRip and CTDB, one line (or one JSON object) per album; exit 0 when every album
// is accurate or unknown, 3 when one differs (repairable included), 1 when one could not be checked.
#include "cli/VerifyLibrary.h"

#include "cd/LibraryVerify.h"
#include "cli/CliCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "common/Job.h"
#include "settings/ServiceOverrides.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tonvera::cli {
namespace {

using cd::AlbumCheck;

// Ctrl+C, SIGTERM and SIGHUP stop the check after the blocks in hand.
class InterruptibleRun : public JobContext {
public:
    // The cancel token and callback are empty. Stopping comes from the interrupt flag that
    // stopRequested polls, not from the token.
    InterruptibleRun() : JobContext(CancelToken(), [] {}) {}
    // True once Ctrl+C, SIGTERM or SIGHUP has been received through the handler installed before
    // the run.
    bool stopRequested() override { return interrupted(); }
};

// Writes to stderr and gives ExitUsage, so a bad option stops the run before any folder is
// scanned.
int usage(const QString& why)
{
    std::fprintf(stderr, "tonvera-cli verify: %s\n", qPrintable(why));
    return ExitUsage;
}

// What a look-up that found no entry says; empty when it found one.
QString lookupText(const char* service, bool unavailable, bool notInDatabase, const QString& why)
{
    // Unavailable wins over not in database. An empty result means an entry was found, and the
    // caller then shows per-track counts instead.
    return unavailable ? QStringLiteral("%1 not checked: %2").arg(QLatin1String(service), why)
         : notInDatabase ? QStringLiteral("%1: not in database").arg(QLatin1String(service))
                         : QString();
}

// "AccurateRip: 2 of 3 tracks accurate, differs: track 2; CTDB: ..." and what the log and a repair say.
QString albumDetail(const AlbumCheck& album, bool lookedUp)
{
    // A failed album has no track results worth counting, so only its problem is shown.
    if (album.failed())
        return album.problem;
    QStringList arBad, ctdbBad, logBad;
    int onDisc = 0, arGood = 0, ctdbGood = 0;
    // The index i serves both rip.tracks and ctdbTracks, so the two must hold the same tracks in
    // the same order.
    for (size_t i = 0; i < album.rip.tracks.size(); ++i) {
        const cd::VerifiedTrack& t = album.rip.tracks[i];
        // A hidden track (number 0) is neither counted nor listed, since neither database has an
        // entry for it.
        if (t.number == 0)
            continue;
        ++onDisc;
        arGood += t.match.status == cd::AccurateRipMatch::Accurate ? 1 : 0;
        ctdbGood += album.ctdbTracks[i].status == cd::CtdbTrackMatch::Accurate ? 1 : 0;
        if (t.match.status == cd::AccurateRipMatch::NotAccurate)
            arBad << QString::number(t.number);
        if (album.ctdbTracks[i].status == cd::CtdbTrackMatch::Differs)
            ctdbBad << QString::number(t.number);
        if (t.differsFromLog())
            logBad << QString::number(t.number);
    }
    // Gives, for instance, "CTDB: 2 of 3 tracks accurate, differs: track 2"; the "differs" part is
    // added only when a track is listed.
    const auto counted = [&](const char* service, int good, const QStringList& bad) {
        return QStringLiteral("%1: %2 of %3 tracks accurate").arg(QLatin1String(service)).arg(good).arg(onDisc)
             + (bad.isEmpty() ? QString() : QStringLiteral(", differs: track %1").arg(bad.join(QStringLiteral(", "))));
    };
    QStringList parts;
    // With --no-lookup a single note takes the place of both database parts.
    if (!lookedUp) {
        parts << QStringLiteral("no database asked (--no-lookup)");
    } else {
        // The AccurateRip outcome is carried in rip.lookup, while the CTDB outcome sits on the
        // album itself.
        const QString ar = lookupText("AccurateRip", album.rip.lookup.outcome == cd::AccurateRipLookup::Unavailable,
                                      album.rip.lookup.outcome == cd::AccurateRipLookup::NotInDatabase, album.rip.lookup.why);
        parts << (ar.isEmpty() ? counted("AccurateRip", arGood, arBad) : ar);
        const QString ctdb = lookupText("CTDB", album.ctdb.outcome == cd::CtdbLookup::Unavailable,
                                        album.ctdb.outcome == cd::CtdbLookup::NotInDatabase, album.ctdb.why);
        parts << (ctdb.isEmpty() ? counted("CTDB", ctdbGood, ctdbBad) : ctdb);
    }
    if (!album.listingUnused.isEmpty())
        parts << QStringLiteral("its cue sheet or log was not used: %1").arg(album.listingUnused);
    if (!logBad.isEmpty())
        parts << QStringLiteral("differs from its log: track %1").arg(logBad.join(QStringLiteral(", ")));
    // A repairable album names the CTDB entry and the sample count. The reason it cannot be
    // repaired is shown only when it is not repairable and that reason is not empty.
    if (album.repairable())
        parts << QStringLiteral("CTDB entry %1's parity mends %2 sample(s)").arg(album.repairEntryId).arg(album.samplesToRepair);
    else if (!album.notRepairable.isEmpty())
        parts << QStringLiteral("not repairable: %1").arg(album.notRepairable);
    // Parts are joined with "; ", which makes the one line printed after the album's folder.
    return parts.join(QStringLiteral("; "));
}

QJsonObject accurateRipJson(const cd::AccurateRipMatch& m)
{
    // Indexed by the status value, so these names must keep the order of AccurateRipMatch's
    // statuses.
    static const char* const verdicts[] = {"not checked", "not in database", "confidence 0", "accurate", "not accurate"};
    // Confidence and version are added only for an accurate track; the comma operator makes both
    // inserts one statement.
    QJsonObject o{{"verdict", verdicts[int(m.status)]}};
    if (m.status == cd::AccurateRipMatch::Accurate)
        o.insert("confidence", m.confidence), o.insert("version", m.version);
    return o;
}

QJsonObject albumJson(const AlbumCheck& album)
{
    // Folder and verdict are always present. A failed album stops at its problem, with no tracks
    // array.
    QJsonObject o{{"folder", album.folder}, {"verdict", cd::albumVerdictText(album.verdict)}};
    if (album.failed()) {
        o.insert("problem", album.problem);
        return o;
    }
    // The source is named by priority: a cue sheet if one was read, else a rip log, else the table
    // of contents built from the tracks' lengths.
    o.insert("source", !album.rip.cueSheet.isEmpty() ? "cue sheet" : album.rip.hasLog() ? "rip log" : "track lengths");
    o.insert("accurateRipDiscId", album.rip.ids.path());
    o.insert("ctdbTocId", cd::ctdbTocId(album.rip.toc));
    if (!album.listingUnused.isEmpty())
        o.insert("listingUnused", album.listingUnused);
    if (album.rip.lookup.outcome == cd::AccurateRipLookup::Unavailable)
        o.insert("accurateRipNotChecked", album.rip.lookup.why);
    if (album.ctdb.outcome == cd::CtdbLookup::Unavailable)
        o.insert("ctdbNotChecked", album.ctdb.why);
    if (album.rip.discCrcComplete)
        o.insert("ctdbCrc", discid::hex8(album.rip.discCrc));
    // The boolean is always present, so a reader can test it without checking whether the key
    // exists.
    o.insert("repairable", album.repairable());
    if (album.repairable())
        o.insert("repairEntry", album.repairEntryId), o.insert("samplesToRepair", qint64(album.samplesToRepair));
    else if (!album.notRepairable.isEmpty())
        o.insert("notRepairable", album.notRepairable);
    QJsonArray tracks;
    for (size_t i = 0; i < album.rip.tracks.size(); ++i) {
        const cd::VerifiedTrack& t = album.rip.tracks[i];
        // Taken at the same index as the rip's track, which relies on the two lists being aligned.
        const cd::CtdbTrackMatch& c = album.ctdbTracks[i];
        QJsonObject track{{"number", t.number}, {"file", t.shownName}, {"crc", discid::hex8(t.crc)},
                          {"accurateRip", accurateRipJson(t.match)}};
        // Indexed by CtdbTrackMatch's status value, so the order must follow that enum.
        static const char* const ctdbVerdicts[] = {"not checked", "not in database", "accurate", "differs"};
        QJsonObject ctdbTrack{{"verdict", ctdbVerdicts[int(c.status)]}};
        if (c.status == cd::CtdbTrackMatch::Accurate)
            ctdbTrack.insert("confidence", c.confidence);
        track.insert("ctdb", ctdbTrack);
        // The "log" key appears only when the log gave a CRC for this track.
        if (t.loggedCrc)
            track.insert("log", t.differsFromLog() ? "differs" : "matches");
        tracks.append(track);
    }
    o.insert("tracks", tracks);
    return o;
}

} // namespace

int runVerifyLibrary(const QStringList& args)
{
    cd::LibraryVerifyRequest request;
    const settings::ServiceOverrides overrides = settings::ServiceOverrides::fromEnvironment(QProcessEnvironment::systemEnvironment());
    request.accurateRip.address = settings::ServiceOverrides::orDefault(overrides.accurateRip, cd::DefaultAccurateRipAddress);
    request.ctdb.address = settings::ServiceOverrides::orDefault(overrides.ctdb, cd::DefaultCtdbAddress);
    // Once "--" is seen, optionsDone makes every later argument a library name, even one that
    // begins with "--".
    bool json = false, optionsDone = false;
    for (int i = 0; i < args.size(); ++i) {
        bool numeric = true;
        // Only one library may be named, and a second one is an error.
        if (optionsDone || !args[i].startsWith(QLatin1String("--"))) {
            if (!request.library.isEmpty())
                return usage(QStringLiteral("name one library folder ('%1' is another)").arg(args[i]));
            request.library = args[i];
        } else if (args[i] == QLatin1String("--")) {
            optionsDone = true;
        } else if (args[i] == QLatin1String("--recursive")) {
        } else if (args[i] == QLatin1String("--json")) {
            json = true;
        } else if (args[i] == QLatin1String("--no-lookup")) {
            request.lookUp = false;
        } else if (args[i] == QLatin1String("--jobs") && i + 1 < args.size()) {
            request.jobs = args[++i].toInt(&numeric);
            if (!numeric || request.jobs < 1)
                return usage(QStringLiteral("--jobs takes a number of albums from 1"));
        } else if (args[i] == QLatin1String("--accuraterip-address") && i + 1 < args.size()) {
            // The CTDB address can come only from the environment here, since "--ctdb-address" is
            // rejected as unknown in this mode.
            request.accurateRip.address = args[++i];
        } else {
            return usage(QStringLiteral("unknown or extra argument '%1'").arg(args[i]));
        }
    }
    if (request.library.isEmpty())
        return usage(QStringLiteral("name the library folder to check"));

    // Installed before the run, so a signal during the scan stops it after the blocks already in
    // hand rather than killing the process.
    installInterruptHandler();
    InterruptibleRun run;
    const cd::LibraryVerifyReport report = cd::verifyLibrary(request, run);
    // A report reason, or a library with no albums that was not stopped, ends with a message only.
    // An empty result after a stop falls through, so the partial summary is printed instead.
    if (!report.why.isEmpty() || (report.albums.empty() && !report.cancelled)) {
        const QString why = !report.why.isEmpty() ? report.why
                                                   : QStringLiteral("%1 holds no WAV, FLAC or ALAC rips.").arg(request.library);
        std::fprintf(stderr, "tonvera-cli verify: %s\n", qPrintable(terminalSafe(why)));
        return ExitSomeFailed;
    }
    bool failed = false, suspect = false;
    // One count per album verdict, indexed by the verdict's value; the six slots assume six
    // verdicts, numbered from 0.
    int counts[6] = {};
    QJsonArray albums;
    for (const AlbumCheck& album : report.albums) {
        if (album.folder.isEmpty())
            continue;   // not begun: the check was stopped
        failed = failed || album.failed();
        suspect = suspect || album.suspect();
        ++counts[int(album.verdict)];
        if (json)
            albums.append(albumJson(album));
        else
            std::printf("%-12s  %s: %s\n", qPrintable(cd::albumVerdictText(album.verdict)),
                        qPrintable(terminalSafe(album.folder)), qPrintable(terminalSafe(albumDetail(album, request.lookUp))));
    }
    // The JSON is written once, as a single document at the end, so nothing reaches stdout until
    // every album is done.
    if (json) {
        const QJsonObject document{{"library", QDir(request.library).absolutePath()}, {"albums", albums},
                                   {"withoutRips", QJsonArray::fromStringList(report.withoutRips)},
                                   {"stopped", report.cancelled}};
        // The whole document passes through terminalSafeJson before it is written.
        std::fputs(terminalSafeJson(QJsonDocument(document).toJson()).constData(), stdout);
    } else {
        for (const QString& folder : report.withoutRips)
            std::printf("%-12s  %s: no WAV, FLAC or ALAC tracks\n", "no rip", qPrintable(terminalSafe(folder)));
        QStringList summary;
        // Only verdicts that occurred are named in the summary, in enum order, such as "8
        // accurate, 1 differs".
        for (int v = 0; v < 6; ++v)
            if (counts[v])
                summary << QStringLiteral("%1 %2").arg(counts[v]).arg(cd::albumVerdictText(AlbumCheck::Verdict(v)));
        std::printf("%d album(s): %s%s\n", int(report.albums.size()), qPrintable(summary.join(QStringLiteral(", "))),
                    report.cancelled ? " (stopped before the end)" : "");
    }
    // A stopped run exits as failed even if every album checked so far was accurate.
    return failed || report.cancelled ? ExitSomeFailed : suspect ? ExitSuspect : ExitOk;
}

} // namespace tonvera::cli
