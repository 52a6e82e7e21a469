// tonvera-cli play: files and CD tracks to their end through the null sink, errors and Ctrl+C.
#include "PlayerTestSupport.h"
#include "support/DiscImage.h"

#include <QElapsedTimer>
#include <QTest>
#include <QProcess>
#include <csignal>

using namespace playertest;

namespace {
// Runs "tonvera-cli play" with the given arguments and gathers the exit code and both outputs. The
// 60000 ms limit ends a run that never returns, so one stuck case cannot hold up the suite.
testtools::ToolResult play(const QStringList& args)
{
    return testtools::run(testtools::tonveraCliPath(), QStringList{"play"} + args, 60000);
}
} // namespace

TEST(PlayCommand, PlaysAFileToTheEnd)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    // A 1.2-second, 800 Hz MP3, so both the length and the pitch heard can be checked.
    const QString mp3 = testtools::makeClip(dir.path(), {.name = "tone.mp3", .freqHz = 800, .seconds = 1.2});
    testtools::Recording recording;
    const testtools::ToolResult r = play({mp3});
    const QVector<qint16> heard = recording.stop();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Only the whole seconds of the reported time are fixed. The milliseconds after "0:01." may
    // vary.
    EXPECT_TRUE(r.out.contains("played 0:01.")) << r.out.toStdString();
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    EXPECT_NEAR(seconds(span.frames()), 1.2, 0.1);
    // The pitch is measured over 22050 frames starting 2205 frames after the first sound, away
    // from the onset.
    EXPECT_NEAR(pitchAt(heard, span.first + 2205, 22050), 800, 10);
}

TEST(PlayCommand, FromSecondsStartsPartWay)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString steps = makeSteps(dir.path(), 3);
    testtools::Recording recording;
    // With three one-second steps, --from 2 leaves only the last second. Step 2 is stepHz(2) = 300
    // × 3 = 900 Hz.
    const testtools::ToolResult r = play({steps, "--from", "2"});
    const QVector<qint16> heard = recording.stop();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    EXPECT_NEAR(seconds(span.frames()), 1.0, 0.1);
    EXPECT_NEAR(pitchAt(heard, span.first + 2205, 22050), stepHz(2), 10);
}

// A start at or past the end has nothing to play and ends at once (it used to wait for data forever).
TEST(PlayCommand, FromPastTheEndEndsAtOnce)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString steps = makeSteps(dir.path(), 3);
    const testtools::ToolResult r = play({steps, "--from", "999"});  // a hang is killed at the run's limit
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST(PlayCommand, PlaysATrackOfADiscImage)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    // Three tracks of 75 CD frames each. At 75 frames per second of CD audio, each track is one
    // second long, with its own tone.
    const QString cue = testtools::writeCueBin(dir.path(), "disc", {75, 75, 75}, testtools::FrameContent::Tones);
    testtools::Recording recording;
    const testtools::ToolResult r = play({"--image", cue, "--track", "2"});
    const QVector<qint16> heard = recording.stop();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    EXPECT_NEAR(seconds(span.frames()), 1.0, 0.1);   // that track alone
    // Only track 2's tone is heard: one second at toneHz(2).
    EXPECT_NEAR(pitchAt(heard, span.first + 2205, 22050), testtools::toneHz(2), 10);
}

TEST(PlayCommand, ErrorsAndUsage)
{
    QTemporaryDir dir;
    const QString cue = testtools::writeCueBin(dir.path(), "disc", {75}, testtools::FrameContent::Tones);
    testtools::writeFile(dir.path() + "/bad.wav", "RIFF not really");
    // "says" is text the error output must contain. Usage errors exit with 2, and files, images or
    // tracks that cannot be played exit with 1.
    const struct {
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{}, 2, "no file"},
        {{"a.wav", "b.wav"}, 2, "one file"},
        {{"a.wav", "--from", "x"}, 2, "--from"},
        {{"--image", cue}, 2, "--track"},
        {{"--image", cue, "--drive", "0", "--track", "1"}, 2, "either"},
        {{"--image", cue, "--track", "0"}, 2, "--track"},
        {{"--bogus"}, 2, "unknown option"},
        {{dir.path() + "/missing.wav"}, 1, "no such file"},
        {{dir.path() + "/bad.wav"}, 1, "bad.wav"},
        {{"--image", cue, "--track", "5"}, 1, "track 5"},
        {{"--image", dir.path() + "/none.cue", "--track", "1"}, 1, "none.cue"},
    };
    for (const auto& c : cases) {
        // Names the arguments in a failure message, so the failing case can be told apart.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const testtools::ToolResult r = play(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}

TEST(PlayCommand, CtrlCStopsAtOnce)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "long.wav", .seconds = 20});
    QProcess p;
    p.start(testtools::tonveraCliPath(), {"play", wav});
    ASSERT_TRUE(p.waitForStarted());
    QTest::qWait(800);   // playing for a while is the behaviour under test
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(3000));
    // The process must end within one second of the signal, well before the 20-second clip ends.
    EXPECT_LT(sinceSignal.elapsed(), 1000);
    // An interrupted play exits with 1 and still prints where it stopped.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardOutput().contains("stopped at"));
}
