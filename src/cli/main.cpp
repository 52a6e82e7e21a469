// tonvera-cli: the command-line front end over the same engine as the window.
#include "cli/CliCommand.h"
#include "cli/TerminalProgress.h"
#include "components/audiooutput/AudioOutput.h"
#include "components/cdrom/Drive.h"

#include <QCoreApplication>
#include <QUtf8StringView>
#include <cstdio>

namespace tonvera::cli {
std::vector<CliCommand>& commands()
{
    static std::vector<CliCommand> list;
    return list;
}
} // namespace tonvera::cli

using namespace tonvera::cli;

static void printHelp(FILE* to)
{
    std::fprintf(to, "Usage: tonvera-cli COMMAND [OPTIONS]\n"
                     "       tonvera-cli --help | --version\n\nCommands:\n");
    for (const CliCommand& c : commands())
        std::fprintf(to, "  %-60s %s\n", c.usage, c.summary);
    std::fprintf(to, "\nExit codes: 0 all done, 1 some items failed, 2 usage error.\n");
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The sound device the players use: TONVERA_AUDIO_DEVICE's id, else the default.
    tonvera::audiooutput::AudioOutput::chooseDevice(qEnvironmentVariable("TONVERA_AUDIO_DEVICE"));
    // Disc images listed after the machine's drives, and their wrong reads (test drives).
    tonvera::cdrom::chooseDiscImages(tonvera::cdrom::splitPathList(qEnvironmentVariable("TONVERA_DISC_IMAGES")));
    tonvera::cdrom::chooseImageReadFaults(tonvera::cdrom::parseReadFaults(qEnvironmentVariable("TONVERA_READ_FAULTS")));
    QCoreApplication::setApplicationName("tonvera-cli");
    QCoreApplication::setApplicationVersion(TONVERA_VERSION);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        printHelp(stderr);
        return ExitUsage;
    }
    const QString first = args.takeFirst();
    if (first == "--help" || first == "-h" || first == "help") {
        printHelp(stdout);
        return ExitOk;
    }
    if (first == "--version") {
        std::printf("tonvera-cli %s\n", TONVERA_VERSION);
        return ExitOk;
    }
    // File names are read as UTF-8: a name that is not valid UTF-8 would reach the command changed and
    // then read as "no such file". Say what is wrong with it instead.
    for (int i = 2; i < argc; ++i) {
        if (!QUtf8StringView(argv[i]).isValidUtf8()) {
            std::fprintf(stderr, "tonvera-cli: argument %d is not valid UTF-8 (%s); a file of that name cannot be "
                                 "opened by its name here: rename it\n", i - 1, argv[i]);
            return ExitSomeFailed;
        }
    }
    for (const CliCommand& c : commands()) {
        if (first == QLatin1String(c.name)) {
            const qsizetype end = args.indexOf(QStringLiteral("--"));
            const QStringList options = end < 0 ? args : args.mid(0, end);
            if (options.contains(QStringLiteral("--help")) || options.contains(QStringLiteral("-h"))) {
                std::printf("Usage: tonvera-cli %s\n  %s\n", c.usage, c.summary);
                return ExitOk;
            }
            installInterruptHandler();
            return c.run(args);
        }
    }
    std::fprintf(stderr, "tonvera-cli: unknown command '%s'\n\n", qPrintable(first));
    printHelp(stderr);
    return ExitUsage;
}
