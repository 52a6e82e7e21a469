// tonvera-cli verify FOLDER|CUE|LOG: the checksums of earlier lossless rips (WAV, FLAC, ALAC) computed
// again, looked up, and held against the CRCs of their log. The AccurateRip verdict comes from the audio;
// the log's checksum line tells an edited log, not who wrote it.
#include "cd/VerifyRip.h"
#include "cli/CliCommand.h"
#include "cli/TerminalText.h"
#include "cli/VerifyLibrary.h"
#include "settings/ServiceOverrides.h"

#include <cstdio>

namespace tonvera::cli {
namespace {

int usage(const QString& why)
{
    std::fprintf(stderr, "tonvera-cli verify: %s\n", qPrintable(why));
    return ExitUsage;
}

int runVerify(const QStringList& args)
{
    if (args.contains(QStringLiteral("--recursive")))
        return runVerifyLibrary(args);
    cd::AccurateRipSource source;
    source.address = settings::ServiceOverrides::orDefault(settings::ServiceOverrides::fromEnvironment(QProcessEnvironment::systemEnvironment()).accurateRip,
                                                           cd::DefaultAccurateRipAddress);
    QString target;
    for (int i = 0; i < args.size(); ++i) {
        if ((args[i] == "--accuraterip-file" || args[i] == "--accuraterip-address") && i + 1 < args.size()) {
            (args[i] == "--accuraterip-file" ? source.responseFile : source.address) = args[i + 1];
            ++i;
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
    if (!cd::verifyRip(target, source, &report, &why)) {
        std::fprintf(stderr, "tonvera-cli verify: %s\n", qPrintable(terminalSafe(why)));
        return ExitSomeFailed;
    }
    // The verdict from the audio first, then what the log and the sheet say of the files.
    int onDisc = 0, accurate = 0, notAccurate = 0;
    for (const cd::VerifiedTrack& t : report.tracks) {
        onDisc += t.number != 0 ? 1 : 0;
        accurate += t.match.status == cd::AccurateRipMatch::Accurate ? 1 : 0;
        notAccurate += t.match.status == cd::AccurateRipMatch::NotAccurate ? 1 : 0;
    }
    std::printf("AccurateRip disc ID: %s\n", qPrintable(report.ids.path()));
    if (report.lookup.outcome == cd::AccurateRipLookup::Unavailable)
        std::printf("AccurateRip: not checked, %s\n", qPrintable(terminalSafe(report.lookup.why)));
    else
        std::printf("AccurateRip, from the audio: %d of %d track(s) accurate, %d NOT accurate, %d not checked\n", accurate,
                    onDisc, notAccurate, onDisc - accurate - notAccurate);
    if (!report.cueSheet.isEmpty())
        std::printf("Cue sheet: %s\n", qPrintable(terminalSafe(report.cueSheet)));
    bool failed = false, suspect = false;
    if (report.hasLog()) {
        static const char* const checks[] = {"intact", "EDITED since it was written: its CRCs prove nothing",
                                             "without its checksum line"};
        std::printf("Rip log: %s (%s)\n", qPrintable(terminalSafe(report.log)), checks[int(report.logCheck)]);
        if (report.logCheck == cd::LogCheck::Intact)
            std::printf("  Its checksum line is an integrity check, not a proof of origin: anyone who edits a log can\n"
                        "  write it again. Its CRCs are the record of the files in its own folder.\n");
        suspect = report.logCheck != cd::LogCheck::Intact;
    }
    std::printf("Track  CRC       AR v1     AR v2     Result                        %sFile\n",
                report.hasLog() ? "Log CRC               " : "");
    for (const cd::VerifiedTrack& t : report.tracks) {
        const QString result = !t.read ? QStringLiteral("unreadable: ") + t.error
                             : t.number == 0 ? QStringLiteral("hidden track (no AR entry)")
                                             : cd::accurateRipText(t.match);
        const QString logged = !t.loggedCrc ? QStringLiteral("none")
                             : !t.read ? discid::hex8(*t.loggedCrc)
                             : discid::hex8(*t.loggedCrc) + (t.differsFromLog() ? QStringLiteral(" DIFFERS") : QStringLiteral(" matches"));
        std::printf("%5d  %s  %s  %s  %-28s  %s%s\n", t.number, qPrintable(discid::hex8(t.crc)),
                    qPrintable(discid::hex8(t.accurateRipV1)), qPrintable(discid::hex8(t.accurateRipV2)),
                    qPrintable(terminalSafe(result)), report.hasLog() ? qPrintable(logged.leftJustified(22)) : "",
                    qPrintable(terminalSafe(t.shownName)));
        failed = failed || !t.read;
        suspect = suspect || t.match.status == cd::AccurateRipMatch::NotAccurate || t.differsFromLog();
    }
    if (report.discCrcComplete)
        std::printf("CTDB CRC of the disc: %s\n", qPrintable(discid::hex8(report.discCrc)));
    return failed ? ExitSomeFailed : suspect ? ExitSuspect : ExitOk;
}

const CliRegistration registration{
    "verify", "verify [--accuraterip-file FILE | --accuraterip-address URL] FOLDER|CUE|LOG\n"
              "  verify --recursive [--json] [--jobs N] [--no-lookup] [--accuraterip-address URL] LIBRARY",
    "check earlier WAV, FLAC or ALAC rips against AccurateRip from their cue sheet and rip log (a folder: both), "
    "and against the log's CRCs; only files in the folder of the sheet or log are read; exit 3 when a track is "
    "NOT accurate or differs from its log. --recursive checks every album folder below LIBRARY (its cue sheet or log, "
    "else the table of contents from the tracks' lengths) against AccurateRip and CTDB, several albums at once, "
    "one line per album: accurate, repairable, differs or unknown; exit 3 when an album differs", &runVerify};

} // namespace
} // namespace tonvera::cli
