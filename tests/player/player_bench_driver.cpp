// Not a test: the workload bench/player.sh measures, playing a file in the media player window with the
// picture drawn offscreen in one mode. Run only when asked for (a disabled test), with the file and the
// mode's index in TONVERA_BENCH_FILE and TONVERA_BENCH_MODE, and the options
// --gtest_also_run_disabled_tests --gtest_filter=PlayerBench.DISABLED_PlayWithPicture
#include "components/visual/Visualizer.h"
#include "tools/player/ui/MediaPlayerWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>

TEST(PlayerBench, DISABLED_PlayWithPicture)
{
    const QString file = qEnvironmentVariable("TONVERA_BENCH_FILE");
    ASSERT_FALSE(file.isEmpty()) << "TONVERA_BENCH_FILE names the file to play";
    tonvera::player::MediaPlayerWindow window(file);
    window.show();
    window.findChild<QComboBox*>("cboVisual")->setCurrentIndex(qEnvironmentVariableIntValue("TONVERA_BENCH_MODE"));
    ASSERT_TRUE(window.player().isPlaying());
    QSignalSpy stopped(&window.player(), &tonvera::player::Player::stopped);
    ASSERT_TRUE(stopped.wait(30 * 60 * 1000));
}

// Not a test either: milliseconds per picture of each mode at the window's picture size, drawn into an
// image (--gtest_also_run_disabled_tests --gtest_filter=PlayerBench.DISABLED_PictureCost).
TEST(PlayerBench, DISABLED_PictureCost)
{
    for (int mode = 0; mode < tonvera::visual::ModeCount; ++mode) {
        tonvera::visual::Visualizer v;
        v.setMode(tonvera::visual::Mode(mode));
        v.setScaleXVisible(mode != 0);
        QImage image(512, 300, QImage::Format_RGB32);
        QElapsedTimer clock;
        clock.start();
        constexpr int Pictures = 200;
        for (int k = 0; k < Pictures; ++k) {
            v.showSamples(tonvera::visual::referenceSignal(44100, 2, qint64(k) * 2205, 1024));
            QPainter p(&image);
            v.render(p, image.rect());
        }
        std::printf("%-10s %6.2f ms per picture\n", qPrintable(tonvera::visual::modeNames().at(mode)),
                    double(clock.elapsed()) / Pictures);
    }
}
