// tonvera-cli drives: the drive list (machine drives, then TONVERA_DISC_IMAGES) with each disc's tracks.
#include "cd/TrackList.h"
#include "cli/CliCommand.h"
#include "components/cdrom/DiscCatalog.h"

#include <cstdio>

namespace tonvera::cli {
namespace {

int runDrives(const QStringList& args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "tonvera-cli drives: unexpected argument '%s'\n", qPrintable(args.first()));
        return ExitUsage;
    }
    const std::vector<akrip32::DriveSource> drives = akrip32::listDrives();
    const QStringList entries = cd::DriveListEntries();
    if (entries.isEmpty())
        std::printf("No CD drive and no disc image (TONVERA_DISC_IMAGES) found.\n");
    for (int k = 0; k < entries.size(); ++k) {
        std::printf("%d: %s (%s)\n", k, qPrintable(entries[k]), qPrintable(drives[size_t(k)].device));
        const std::vector<cd::TrackRow> rows = cd::RefillTrackList(k);
        if (rows.empty())
            std::printf("   no audio disc\n");
        for (const cd::TrackRow& row : rows)
            std::printf("   %-10s %s\n", qPrintable(row.text), qPrintable(row.lengthText));
    }
    return ExitOk;
}

const CliRegistration registration{"drives", "drives", "list the CD drives and disc images with their tracks",
                                   &runDrives};

} // namespace
} // namespace tonvera::cli
