// tonvera-cli play --image/--drive: a track of a disc through the CD player's engine.
#include "cli/CliCommand.h"

#include <QString>
#include <cstdio>

namespace tonvera::cli {

int playCdTrack(const QString& image, int drive, int track)
{
    (void)image;
    (void)drive;
    (void)track;
    std::fprintf(stderr, "tonvera-cli play: CD tracks cannot be played yet\n");
    return ExitSomeFailed;
}

} // namespace tonvera::cli
