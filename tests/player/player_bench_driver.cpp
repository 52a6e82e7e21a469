// Not a test: the workload bench/player.sh measures, playing a file in the media player window with the
// picture drawn offscreen in one mode. Run only when asked for (a disabled test), with the file and the
// mode's index in TONVERA_BENCH_FILE and TONVERA_BENCH_MODE, and the options
// --gtest_also_run_disabled_tests --gtest_filter=PlayerBench.DISABLED_PlayWithPicture
#include "tools/player/ui/MediaPlayerWindow.h"

#include <QComboBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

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
