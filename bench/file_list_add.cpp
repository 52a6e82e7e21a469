// bench_file_list_add LISTFILE: opens the main window as "tonvera FILE..." does and adds the files named in
// LISTFILE (one path a line) to its file list; prints the seconds the adding took and whether the
// progress dialog was shown. Run under QT_QPA_PLATFORM=offscreen by bench/tags.sh.
#include "app/MainWindow.h"
#include "app/OpenFiles.h"
#include "settings/AppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>
#include <QAbstractItemView>

#include <cstdio>

using namespace tonvera;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_file_list_add LISTFILE\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const QStringList files = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    settings::AppState state(QCoreApplication::applicationDirPath());
    app::MainWindow window(state);
    window.startUp(false);
    window.show();

    // The dialog lives only while the files are read: look for it on every turn of the event loop.
    bool progressShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const QProgressDialog* dialog : window.findChildren<QProgressDialog*>())
            progressShown = progressShown || dialog->isVisible();
    });
    watch.start(50);

    QElapsedTimer clock;
    clock.start();
    const app::OpenFilesPlan plan = app::planOpenFiles(files);
    const bool opened = app::openFiles(window, plan);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The file list is a view over the window's file model.
    const int rows = window.findChild<QAbstractItemView*>(QStringLiteral("lvConvert"))->model()->rowCount();
    std::printf("%.3f %d %s\n", seconds, rows, progressShown ? "progress-shown" : "no-progress");
    return opened && rows == files.size() ? 0 : 1;
}
