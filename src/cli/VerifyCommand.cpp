// tonvera-cli verify FOLDER|CUE|LOG: the checksums of earlier lossless rips (WAV, FLAC, ALAC) computed
// again, looked up, and held against the CRCs of their log. The AccurateRip verdict comes from the audio;
// the log's checksum line tells an edited log, not who wrote it.
#include "cd/VerifyRip.h"
#include "cli/CliCommand.h"
#include "cli/TerminalText.h"
#include "cli/VerifyLibrary.h"
#include "components/net/HttpGet.h"
#include "settings/ServiceOverrides.h"

#include <cstdio>

namespace tonvera::cli {
namespace {

// Prints the reason on stderr after the command's name and gives ExitUsage, so each bad argument
// ends the run before anything is read or looked up.
int usage(const QString& why)
{
    std::fprintf(stderr, "tonvera-cli verify: %s\n", qPrintable(why));
    return ExitUsage;
}

int runVerify(const QStringList& args)
{
    if (args.contains(QStringLiteral("--recursive")))
        return runVerifyLibrary(args);
    // Service addresses come from the environment first, and each falls back to its built-in
    // default when the environment names none; the options below can still replace them.
    const settings::ServiceOverrides services = settings::ServiceOverrides::fromEnvironment(QProcessEnvironment::systemEnvironment());
    cd::AccurateRipSource source;
    source.address = settings::ServiceOverrides::orDefault(services.accurateRip, cd::DefaultAccurateRipAddress);
    cd::CtdbCheck ctdb;
    ctdb.source.address = settings::ServiceOverrides::orDefault(services.ctdb, cd::DefaultCtdbAddress);
    QString target;
    for (int i = 0; i < args.size(); ++i) {
        // Both options take the next argument, and the ternary picks which field of source
        // receives it. If either comes last with no value, it fails this test and reaches the "--"
        // branch below, which reports it as unknown.
        if ((args[i] == "--accuraterip-file" || args[i] == "--accuraterip-address") && i + 1 < args.size()) {
            (args[i] == "--accuraterip-file" ? source.responseFile : source.address) = args[i + 1];
            ++i;
        } else if (args[i] == "--repair") {
            ctdb.repair = true;
        } else if (args[i] == "--min-confidence" && i + 1 < args.size()) {
            bool ok = false;
            // The ++i moves past the value. A value that is not a number gives 0 and clears ok, so
            // the check below rejects "abc" as well as "0".
            ctdb.minConfidence = args[++i].toInt(&ok);
            if (!ok || ctdb.minConfidence < 1)
                return usage(QStringLiteral("--min-confidence takes a count from 1, not '%1'").arg(args[i]));
        } else if (args[i] == "--ctdb-address" && i + 1 < args.size()) {
            // Only the CTDB address is checked for an http or https scheme here; an AccurateRip
            // address is taken as given.
            if (!net::isWebAddress(QUrl(args[i + 1])))
                return usage(QStringLiteral("'%1' is not an http or https address").arg(args[i + 1]));
            ctdb.source.address = args[++i];
        } else if (args[i].startsWith("--") || !target.isEmpty()) {
            return usage(QStringLiteral("unknown or extra argument '%1'").arg(args[i]));
        } else {
            target = args[i];
        }
    }
    if (target.isEmpty())
        return usage(QStringLiteral("name a rip's folder, its cue sheet or its log"));
    cd::VerifyReport report;
    QString why;
    // When verifyRip cannot check the target at all, nothing is printed on stdout and the run
    // counts as failed.
    if (!cd::verifyRip(target, source, &report, &why, &ctdb)) {
        std::fprintf(stderr, "tonvera-cli verify: %s\n", qPrintable(terminalSafe(why)));
        return ExitSomeFailed;
    }
    // The verdict from the audio first, then what the log and the sheet say of the files.
    int onDisc = 0, accurate = 0, notAccurate = 0, ctdbAccurate = 0, ctdbDiffers = 0;
    for (const cd::VerifiedTrack& t : report.tracks) {
        // Track number 0 is a hidden track before the first, which the databases do not list, so
        // it is left out of the on-disc count.
        onDisc += t.number != 0 ? 1 : 0;
        accurate += t.match.status == cd::AccurateRipMatch::Accurate ? 1 : 0;
        notAccurate += t.match.status == cd::AccurateRipMatch::NotAccurate ? 1 : 0;
        ctdbAccurate += t.ctdb.status == cd::CtdbMatch::Accurate ? 1 : 0;
        ctdbDiffers += t.ctdb.status == cd::CtdbMatch::Differs ? 1 : 0;
    }
    std::printf("AccurateRip disc ID: %s\n", qPrintable(report.ids.path()));
    if (report.lookup.outcome == cd::AccurateRipLookup::Unavailable)
        std::printf("AccurateRip: not checked, %s\n", qPrintable(terminalSafe(report.lookup.why)));
    else
        std::printf("AccurateRip, from the audio: %d of %d track(s) accurate, %d NOT accurate, %d not checked\n", accurate,
                    onDisc, notAccurate, onDisc - accurate - notAccurate);
    std::printf("CTDB TOC ID: %s\n", qPrintable(report.ctdbTocId));
    if (report.ctdb.outcome == cd::CtdbLookup::Found)
        std::printf("CTDB, from the audio: %d of %d track(s) accurate, %d differ, %d not checked (%s)\n", ctdbAccurate,
                    onDisc, ctdbDiffers, onDisc - ctdbAccurate - ctdbDiffers,
                    qPrintable(terminalSafe(cd::ctdbLookupText(report.ctdb))));
    else
        std::printf("CTDB: %s\n", qPrintable(terminalSafe(cd::ctdbLookupText(report.ctdb))));
    if (!report.cueSheet.isEmpty())
        std::printf("Cue sheet: %s\n", qPrintable(terminalSafe(report.cueSheet)));
    bool failed = false, suspect = false;
    if (report.hasLog()) {
        // Indexed by the LogCheck value, so the order of these texts must follow that enum's
        // order, with Intact first.
        static const char* const checks[] = {"intact", "EDITED since it was written: its CRCs prove nothing",
                                             "without its checksum line"};
        std::printf("Rip log: %s (%s)\n", qPrintable(terminalSafe(report.log)), checks[int(report.logCheck)]);
        if (report.logCheck == cd::LogCheck::Intact)
            std::printf("  Its checksum line is an integrity check, not a proof of origin: anyone who edits a log can\n"
                        "  write it again. Its CRCs are the record of the files in its own folder.\n");
        // A log that was edited, or that has no checksum line, makes the run suspect even when
        // every track matches.
        suspect = report.logCheck != cd::LogCheck::Intact;
    }
    // The Log CRC column is 22 characters wide, the same width that leftJustified(22) pads each
    // row's entry to, and it appears only when there is a log.
    std::printf("Track  CRC       AR v1     AR v2     Result                        CTDB                      %sFile\n",
                report.hasLog() ? "Log CRC               " : "");
    for (const cd::VerifiedTrack& t : report.tracks) {
        // The Result column shows the first case that applies: an unreadable file with its error,
        // then a hidden track, then the AccurateRip verdict.
        const QString result = !t.read ? QStringLiteral("unreadable: ") + t.error
                             : t.number == 0 ? QStringLiteral("hidden track (no AR entry)")
                                             : cd::accurateRipText(t.match);
        // Left empty for unreadable and hidden tracks, since neither has audio that CTDB could
        // judge.
        const QString ctdbResult = t.read && t.number != 0 ? cd::ctdbText(t.ctdb) : QString();
        // Without a logged CRC the column says "none". An unreadable file shows the logged value
        // with no comparison, because there is no CRC of its own to hold against it.
        const QString logged = !t.loggedCrc ? QStringLiteral("none")
                             : !t.read ? discid::hex8(*t.loggedCrc)
                             : discid::hex8(*t.loggedCrc) + (t.differsFromLog() ? QStringLiteral(" DIFFERS") : QStringLiteral(" matches"));
        std::printf("%5d  %s  %s  %s  %-28s  %-24s  %s%s\n", t.number, qPrintable(discid::hex8(t.crc)),
                    qPrintable(discid::hex8(t.accurateRipV1)), qPrintable(discid::hex8(t.accurateRipV2)),
                    qPrintable(terminalSafe(result)), qPrintable(ctdbResult),
                    report.hasLog() ? qPrintable(logged.leftJustified(22)) : "", qPrintable(terminalSafe(t.shownName)));
        // Any unreadable track fails the run, and a failure outranks suspect in the exit code.
        failed = failed || !t.read;
        // One database vouching outweighs the other refuting. AccurateRip "not accurate" together
        // with CTDB "accurate" is not suspect; "not accurate" with no CTDB entry is.
        const bool vouched = t.match.status == cd::AccurateRipMatch::Accurate || t.ctdb.status == cd::CtdbMatch::Accurate;
        const bool refuted = t.match.status == cd::AccurateRipMatch::NotAccurate || t.ctdb.status == cd::CtdbMatch::Differs;
        // A mended track differs from the CRC its log gives for the damaged copy, as it should.
        suspect = suspect || (refuted && !vouched) || (t.differsFromLog() && t.damagedCopy.isEmpty());
    }
    // The disc CRC is printed only when every track went into it.
    if (report.discCrcComplete)
        std::printf("CTDB CRC of the disc: %s\n", qPrintable(discid::hex8(report.discCrc)));
    if (!report.repairNote.isEmpty())
        std::printf("CTDB repair: %s\n", qPrintable(terminalSafe(report.repairNote)));
    // Runs after the table so repair results follow it. A kept damaged copy means the track was
    // mended; a repair error means the file was left as it was, and the run fails.
    for (const cd::VerifiedTrack& t : report.tracks) {
        if (!t.damagedCopy.isEmpty())
            std::printf("Track %d: %zu sample(s) repaired; the damaged file is kept as %s\n", t.number, t.repairSamples,
                        qPrintable(terminalSafe(t.damagedCopy)));
        else if (!t.repairError.isEmpty())
            std::printf("Track %d: NOT repaired, the file is as it was: %s\n", t.number, qPrintable(terminalSafe(t.repairError)));
        failed = failed || !t.repairError.isEmpty();
    }
    // Failures outrank suspicion: an unreadable or unrepaired track gives ExitSomeFailed even when
    // other tracks are suspect.
    return failed ? ExitSomeFailed : suspect ? ExitSuspect : ExitOk;
}

// Pairs the command name "verify" with its usage line, its summary and runVerify as its entry
// point; the help text prints the usage and summary.
const CliRegistration registration{
    "verify", "verify [--accuraterip-file FILE | --accuraterip-address URL] [--ctdb-address URL] "
              "[--repair [--min-confidence N]] FOLDER|CUE|LOG\n"
              "  verify --recursive [--json] [--jobs N] [--no-lookup] [--accuraterip-address URL] LIBRARY",
    "check earlier WAV, FLAC or ALAC rips against AccurateRip and the CUETools database (CTDB) from their cue sheet "
    "and rip log (a folder: both), and against the log's CRCs; only files in the folder of the sheet or log are read; "
    "exit 3 when a database that knows the disc holds a track otherwise and neither vouches for it, or a track "
    "differs from its log; --repair mends tracks that differ from CTDB with the parity of its most confident entry "
    "(at least N, 2 unless told), keeping each damaged file beside as NAME.damaged.EXT. --recursive checks every "
    "album folder below LIBRARY (its cue sheet or log, else the table of contents from the tracks' lengths) against "
    "AccurateRip and CTDB, several albums at once, one line per album: accurate, repairable, differs or unknown; "
    "exit 3 when an album differs", &runVerify};

} // namespace
} // namespace tonvera::cli
