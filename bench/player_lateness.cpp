// bench_player_lateness FILE [SECONDS] [MODE]: opens the media player window on FILE (it starts playing
// at once) with the visualisation in MODE (0 "Analog" ... 5 "Kryptonite"; 0 when not given), and for
// SECONDS (10 when not given) measures how late a 10 ms timer of the window's event loop fires. Prints
// one line: "ticks N max M.MM p99 P.PP mean A.AA" (lateness in milliseconds). With MODE "idle" the
// window is opened on no file, so the same figures show the event loop without playback.
// Run it under QT_QPA_PLATFORM=offscreen, or under a display to include real drawing.
#include "LatenessProbe.h"
#include "tools/player/ui/MediaPlayerWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using tonvera::player::MediaPlayerWindow;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: bench_player_lateness FILE [SECONDS] [MODE|idle]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const QString mode = argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("0");
    const bool idle = mode == QLatin1String("idle");

    MediaPlayerWindow window(idle ? QString() : file);
    window.findChild<QComboBox*>(QStringLiteral("cboVisual"))->setCurrentIndex(idle ? 0 : mode.toInt());
    window.show();
    if (!idle && !window.player().isPlaying()) {
        std::fprintf(stderr, "bench_player_lateness: %s does not play: %s\n", argv[1],
                     qPrintable(window.player().errorString()));
        return 1;
    }

    LatenessProbe probe;
    bool stillPlaying = false;   // asked before quitting, which closes the window
    QTimer::singleShot(int(seconds * 1000), &application, [&] {
        stillPlaying = window.player().isPlaying();
        QCoreApplication::quit();
    });
    probe.start();
    application.exec();
    window.stopPlayback();
    return probe.report(idle || stillPlaying ? "" : " (playback ended early)") ? 0 : 1;
}
