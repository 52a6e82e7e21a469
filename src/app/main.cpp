// tonvera: the desktop program.
//   tonvera [FILE...]                            opens the main window; FILEs are listed in the file mode
//                                                of their format (MP3TOWAV, WAVTOMP3, WMATOMP3, OGGTOMP3)
//   tonvera --screenshot DIR                     renders every window to DIR and exits
//   tonvera --convert MODE [--out DIR] FILE...   opens the main window with FILEs listed and checked in the
//                                                file mode MODE (e.g. WAVTOMP3), converts them through the
//                                                conversion window and ends when the run is done; --out
//                                                sets the output folder for this run only
#include "app/MainWindow.h"
#include "app/OpenFiles.h"
#include "app/Screenshots.h"
#include "app/TerminationSignals.h"
#include "components/audiooutput/AudioOutput.h"
#include "components/cdrom/Drive.h"
#include "convert/OutputNaming.h"
#include "convert/ui/ConversionProgressWindow.h"
#include "settings/AppState.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <optional>

using namespace tonvera;

namespace {

// "--convert MODE [--out DIR] FILE..." with every path made absolute (start-up changes the current folder).
struct ConvertRequest {
    QString mode;
    QString outFolder;  // empty: the output folder of the settings
    QStringList files;
};

std::optional<ConvertRequest> parseConvert(QStringList args)
{
    ConvertRequest request;
    request.mode = args.value(0);
    args = args.mid(1);
    if (args.value(0) == QLatin1String("--out")) {
        if (args.size() < 2)
            return std::nullopt;
        request.outFolder = QFileInfo(args.at(1)).absoluteFilePath();
        args = args.mid(2);
    }
    for (const QString& file : args)
        request.files << QFileInfo(file).absoluteFilePath();
    if (request.files.isEmpty())
        return std::nullopt;
    return request;
}

// Lists the files, checked, in the mode and runs the conversion window; returns the exit code.
int runConversion(const ConvertRequest& request, app::MainWindow& window, settings::AppState& state)
{
    if (!window.showFileMode(request.mode)) {
        std::fprintf(stderr, "tonvera: %s is not a file conversion mode\n", qPrintable(request.mode));
        return 2;
    }
    if (!request.outFolder.isEmpty())
        state.setOutputFolder(request.outFolder);
    // No one is there to answer a message box: a folder that cannot be used ends the run here.
    QString why;
    if (!convert::createOutputFolder(state.outputFolder(), &why)) {
        std::fprintf(stderr, "tonvera: the output folder cannot be used: %s\n",
                     qPrintable(why.isEmpty() ? QStringLiteral("no output folder is set") : why));
        return 1;
    }
    QList<QUrl> files;
    for (const QString& path : request.files)
        files << QUrl::fromLocalFile(path);
    window.addDroppedFiles(files);
    window.checkAll();
    window.startConvert();
    convert::ConversionProgressWindow* run = window.conversionWindow();
    if (!run) {
        std::fprintf(stderr, "tonvera: nothing to convert: no file of the mode's source format, or no usable output folder\n");
        return 1;
    }
    // No one is there to close a message box: failures go to standard error and the exit code.
    run->setFailureBoxShown(false);
    int exitCode = 0;
    QObject::connect(run, &convert::ConversionProgressWindow::jobEnded, qApp, [&exitCode](const QString& failures) {
        if (failures.isEmpty())
            return;
        std::fprintf(stderr, "%s\n", qPrintable(failures.trimmed()));
        exitCode = 1;
    });
    QObject::connect(run, &QObject::destroyed, qApp, [&exitCode] { QCoreApplication::exit(exitCode); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tonvera"));
    QApplication::setApplicationVersion(QStringLiteral(TONVERA_VERSION));

    // The program's shared state; asking it to quit ends the event loop.
    settings::AppState state(QCoreApplication::applicationDirPath());
    QObject::connect(&state, &settings::AppState::quitRequested, &app, [] { QCoreApplication::exit(0); });
    audiooutput::AudioOutput::chooseDevice(qEnvironmentVariable("TONVERA_AUDIO_DEVICE"));
    cdrom::chooseDiscImages(cdrom::splitPathList(qEnvironmentVariable("TONVERA_DISC_IMAGES")));
    cdrom::chooseImageReadFaults(cdrom::parseReadFaults(qEnvironmentVariable("TONVERA_READ_FAULTS")));
    state.setServiceOverrides(settings::ServiceOverrides::fromEnvironment(QProcessEnvironment::systemEnvironment()));
    state.loadSettings(settings::SettingsFile(state.programFolder()));

    const QStringList args = QApplication::arguments();
    const qsizetype shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0) {
        if (shot + 1 >= args.size()) {
            std::fprintf(stderr, "usage: tonvera --screenshot DIR\n");
            return 2;
        }
        const int failures = app::screenshots::renderAll(args.at(shot + 1), state);
        if (failures)
            std::fprintf(stderr, "tonvera: %d window(s) could not be written to %s\n", failures,
                         qPrintable(args.at(shot + 1)));
        return failures ? 1 : 0;
    }

    const qsizetype convertAt = args.indexOf(QStringLiteral("--convert"));
    std::optional<ConvertRequest> request;
    if (convertAt >= 0 && !(request = parseConvert(args.mid(convertAt + 1)))) {
        std::fprintf(stderr, "usage: tonvera --convert MODE [--out DIR] FILE...\n");
        return 2;
    }
    // "tonvera FILE...": what a file manager's "Open with" and the desktop entry's %F start.
    app::OpenFilesPlan opening;
    if (!request && args.size() > 1) {
        const QStringList files = args.mid(1);
        for (const QString& file : files) {
            if (file.startsWith(QLatin1Char('-'))) {
                std::fprintf(stderr, "tonvera: unknown option %s\nusage: tonvera [FILE...]\n"
                                     "       tonvera --convert MODE [--out DIR] FILE...\n"
                                     "       tonvera --screenshot DIR\n", qPrintable(file));
                return 2;
            }
        }
        opening = app::planOpenFiles(files);
        for (const QString& warning : opening.warnings)
            std::fprintf(stderr, "tonvera: %s\n", qPrintable(warning));
    }
    app::MainWindow window(state);
    app::TerminationSignals termination;
    QObject::connect(&termination, &app::TerminationSignals::terminationRequested, &window,
                     &app::MainWindow::endProgram);
    // Files to convert or to list have no use for the no-drive window.
    window.startUp(!request && opening.mode.isEmpty());
    app::openFiles(window, opening);
    if (termination.received())  // asked to end while starting: the event loop below would never hear of it
        return 1;
    window.show();
    const int result = request ? runConversion(*request, window, state) : app.exec();
    return termination.received() ? 1 : result;
}
