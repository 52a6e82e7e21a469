// tonvera-cli drives: the drive list (machine drives, then TONVERA_DISC_IMAGES) with each disc's tracks.
#include "cd/TrackList.h"
#include "cli/CliCommand.h"
#include "cli/TerminalText.h"
#include "components/cdrom/Drive.h"

#include <cstdio>

namespace tonvera::cli {
namespace {

int runDrives(const QStringList& args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "tonvera-cli drives: unexpected argument '%s'\n", qPrintable(args.first()));
        return ExitUsage;
    }
    const std::vector<cdrom::DriveInfo> drives = cdrom::listDrives();
    if (drives.empty())
        std::printf("No CD drive and no disc image (TONVERA_DISC_IMAGES) found.\n");
    cdrom::Drive drive;
    for (size_t k = 0; k < drives.size(); ++k) {
        std::printf("%zu: %s (%s)\n", k, qPrintable(terminalSafe(drives[k].name)), qPrintable(terminalSafe(drives[k].device)));
        const std::vector<cd::TrackRow> rows = drive.open(drives[k]) ? cd::trackRows(drive) : std::vector<cd::TrackRow>{};
        if (rows.empty())
            std::printf("   no audio disc\n");
        for (const cd::TrackRow& row : rows)
            std::printf("   %-10s %s\n", qPrintable(terminalSafe(row.text)), qPrintable(row.lengthText));
    }
    return ExitOk;
}

const CliRegistration registration{"drives", "drives", "list the CD drives and disc images with their tracks",
                                   &runDrives};

} // namespace
} // namespace tonvera::cli
