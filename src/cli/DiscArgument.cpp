#include "cli/DiscArgument.h"

#include "cli/TerminalText.h"
#include "components/cdrom/Drive.h"

#include <QFileInfo>

#include <cstdio>

namespace tonvera::cli {

int driveOfImage(const QString& image, const char* command)
{
    if (!QFileInfo(image).isFile()) {
        std::fprintf(stderr, "tonvera-cli %s: no disc image %s\n", command, qPrintable(terminalSafe(image)));
        return -1;
    }
    cdrom::chooseDiscImages(cdrom::chosenDiscImages() << QFileInfo(image).absoluteFilePath());
    return int(cdrom::listDrives().size()) - 1;
}

} // namespace tonvera::cli
