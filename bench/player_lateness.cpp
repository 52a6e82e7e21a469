// bench_player_lateness FILE [SECONDS] [MODE]: opens the media player window on FILE (it starts playing
// at once) with the visualisation in MODE (0 "Analog" ... 5 "Kryptonite"; 0 when not given), and for
// SECONDS (10 when not given) measures how late a 10 ms timer of the window's event loop fires. Prints
// one line: "ticks N max M.MM p99 P.PP mean A.AA" (lateness in milliseconds). With MODE "idle" the
// window is opened on no file, so the same figures show the event loop without playback.
// Run it under QT_QPA_PLATFORM=offscreen, or under a display to include real drawing.
#include "tools/player/ui/MediaPlayerWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

    QElapsedTimer clock;
    constexpr int IntervalMs = 10;
    std::vector<double> lateness;   // milliseconds past the interval, per tick
    qint64 last = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(IntervalMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(std::max(0.0, double(now - last) / 1e6 - IntervalMs));
        last = now;
    });
    bool stillPlaying = false;   // asked before quitting, which closes the window
    QTimer::singleShot(int(seconds * 1000), &application, [&] {
        stillPlaying = window.player().isPlaying();
        QCoreApplication::quit();
    });
    clock.start();
    tick.start();
    application.exec();
    window.stopPlayback();

    if (lateness.empty())
        return 1;
    std::vector<double>& sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
    double sum = 0;
    for (double l : sorted)
        sum += l;
    std::printf("ticks %zu max %.2f p99 %.2f mean %.2f%s\n", sorted.size(), sorted.back(), p99,
                sum / double(sorted.size()), idle || stillPlaying ? "" : " (playback ended early)");
    return 0;
}
