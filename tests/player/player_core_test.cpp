// The player core against the real sound server: what reaches the null sink is recorded and measured.
#include "PlayerTestSupport.h"
#include "components/audiooutput/AudioOutput.h"
#include "tools/player/Player.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <utility>

using namespace playertest;
using tonvera::player::Player;

namespace {

// Plays until the player reports the end (or 20 s pass).
bool waitForEnd(Player& player, QSignalSpy& finished)
{
    (void)player;
    return finished.count() > 0 || finished.wait(20000);
}

// Runs events until the player has reached frame (or 10 s pass).
bool waitForPosition(Player& player, qint64 frame)
{
    return QTest::qWaitFor([&] { return player.position() >= frame; }, 10000);
}

} // namespace

TEST(PlayerCore, PlaysAFileToItsEndThroughTheServer)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .freqHz = 440, .seconds = 1.5});
    Player player;
    QSignalSpy finished(&player, &Player::finished);
    QSignalSpy stopped(&player, &Player::stopped);
    testtools::Recording recording;
    ASSERT_TRUE(player.play(wav)) << player.errorString().toStdString();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitForEnd(player, finished));
    const QVector<qint16> heard = recording.stop();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_TRUE(player.isStopped());
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    EXPECT_NEAR(seconds(span.frames()), 1.5, 0.05);
    EXPECT_NEAR(pitchAt(heard, span.first, span.frames()), 440, 10);
    EXPECT_TRUE(testtools::silentGaps(heard, 441).empty()) << "the sound must not break up";
}

TEST(PlayerCore, EveryFormatOfTheFileListPlays)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    for (const char* name : {"tone.mp3", "tone.ogg", "tone.wma", "tone.vox"}) {
        SCOPED_TRACE(name);
        const bool vox = QString(name).endsWith(".vox");
        const QString path = testtools::makeClip(dir.path(), {.name = name, .freqHz = vox ? 500.0 : 1000.0, .seconds = 1});
        Player player;
        QSignalSpy finished(&player, &Player::finished);
        testtools::Recording recording;
        ASSERT_TRUE(player.play(path)) << player.errorString().toStdString();
        ASSERT_TRUE(waitForEnd(player, finished));
        const QVector<qint16> heard = recording.stop();
        const testtools::SoundSpan span = testtools::soundSpan(heard, vox ? 300 : 1000);
        EXPECT_NEAR(seconds(span.frames()), 1.0, 0.12);
        EXPECT_NEAR(pitchAt(heard, span.first + 2205, 22050), vox ? 500 : 1000, 15);
    }
}

// A player playing a four-second file of steps, with a recording of the sink from before the start.
class StepsPlaying : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SOUND_SERVER();
        steps = makeSteps(dir.path(), 4);
        ASSERT_FALSE(steps.isEmpty());
        recording = std::make_unique<testtools::Recording>();
        ASSERT_TRUE(player.play(steps));
    }
    QTemporaryDir dir;
    QString steps;
    Player player;
    QSignalSpy finished{&player, &Player::finished};
    std::unique_ptr<testtools::Recording> recording;
};

TEST_F(StepsPlaying, ResumeContinuesAtThePausedFrame)
{
    ASSERT_TRUE(waitForPosition(player, 66150));   // 1.5 s
    player.togglePause();
    ASSERT_TRUE(player.isPaused());
    const qint64 pausedAt = player.position();
    QTest::qWait(600);                              // the pause itself is the behaviour under test
    EXPECT_EQ(player.position(), pausedAt);
    player.togglePause();
    EXPECT_FALSE(player.isPaused());
    ASSERT_TRUE(waitForEnd(player, finished));
    const QVector<qint16> heard = recording->stop();

    const auto gaps = testtools::silentGaps(heard, 8820);   // 200 ms
    ASSERT_EQ(gaps.size(), 1u);
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    const qint64 before = gaps[0].first - span.first;
    const qint64 after = span.last + 1 - (gaps[0].first + gaps[0].second);
    // What was heard before the pause is what the player says it played, and the rest follows on (the
    // null sink renders a little ahead of its clock, so the monitor may hear up to a block twice).
    EXPECT_NEAR(seconds(before), seconds(pausedAt), 0.1);
    EXPECT_NEAR(seconds(before + after), 4.0, 0.1);
    EXPECT_NEAR(pitchAt(heard, gaps[0].first + gaps[0].second + 441, 8820), stepHz(int(pausedAt / 44100)), 10);
}

TEST_F(StepsPlaying, ASeekPlaysFromTheSliderPlace)
{
    ASSERT_TRUE(waitForPosition(player, 22050));   // 0.5 s of the first step
    const qint64 heardBefore = player.position();
    EXPECT_EQ(player.seekToSlider(800), 141120);    // 3.2 s into the 4 s file
    ASSERT_TRUE(waitForEnd(player, finished));
    const QVector<qint16> heard = recording->stop();
    const testtools::SoundSpan span = testtools::soundSpan(heard);
    EXPECT_NEAR(seconds(span.frames()), seconds(heardBefore) + 0.8, 0.12);
    EXPECT_NEAR(pitchAt(heard, span.first, 8820), stepHz(0), 10);
    EXPECT_NEAR(pitchAt(heard, span.last - 22050, 17640), stepHz(3), 10);
}

TEST(PlayerCore, PlayAndStopEndAPause)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .seconds = 3});
    Player player;
    ASSERT_TRUE(player.play(wav));
    player.togglePause();
    ASSERT_TRUE(player.isPaused());
    player.stop();
    EXPECT_FALSE(player.isPaused());
    player.togglePause();                   // stopped: nothing happens
    EXPECT_TRUE(player.isStopped());
    EXPECT_FALSE(player.isPaused());
    ASSERT_TRUE(player.play(wav));
    player.togglePause();
    ASSERT_TRUE(player.play(wav));
    EXPECT_FALSE(player.isPaused());
    player.togglePause();                   // pauses again rather than resuming
    EXPECT_TRUE(player.isPaused());
    player.stop();
}

TEST(PlayerCore, FilesThatCannotPlaySayWhy)
{
    QTemporaryDir dir;
    testtools::writeFile(dir.path() + "/empty.wav", {});
    testtools::writeFile(dir.path() + "/noise.mp3", QByteArray(5000, 'x'));
    // A WAV header that announces no samples at all.
    QByteArray header("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0", 44);
    testtools::writeFile(dir.path() + "/silent.wav", header);
    for (const QString name : {"missing.wav", "empty.wav", "noise.mp3", "silent.wav"}) {
        SCOPED_TRACE(name.toStdString());
        Player player;
        QSignalSpy stopped(&player, &Player::stopped);
        EXPECT_FALSE(player.play(dir.path() + "/" + name));
        EXPECT_FALSE(player.errorString().isEmpty());
        EXPECT_TRUE(player.isStopped());
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST(PlayerCore, NoUsableDeviceMeansNoPlaying)
{
    QTemporaryDir dir;
    const QString wav = testtools::makeClip(dir.path(), {.name = "tone.wav", .seconds = 0.5});
    const QString before = tonvera::audiooutput::AudioOutput::chosenDevice();
    tonvera::audiooutput::AudioOutput::chooseDevice("no_such_sink");
    EXPECT_EQ(Player::deviceCount(), 0);
    Player player;
    EXPECT_FALSE(player.play(wav));
    EXPECT_TRUE(player.errorString().contains("device")) << player.errorString().toStdString();
    tonvera::audiooutput::AudioOutput::chooseDevice(before);
}

TEST(PlayerCore, TimeTextAndSliderValue)
{
    const struct { qint64 ms; const char* text; } times[] = {
        {0, "0:00.000"}, {5007, "0:05.007"}, {60042, "1:00.042"}, {61500, "1:01.500"}, {4503120, "75:03.120"}};
    for (const auto& t : times)
        EXPECT_EQ(Player::timeText(t.ms).toStdString(), t.text);
    EXPECT_EQ(Player::sliderValue(0, 1000), 0);
    EXPECT_EQ(Player::sliderValue(4995, 10000), 500);     // 499.5 rounds to the nearest
    EXPECT_EQ(Player::sliderValue(2000, 1000), 1000);     // past the end stays at the end
    EXPECT_EQ(Player::sliderValue(10, 0), 0);
}

TEST(PlayerCore, NoPictureWithinTheLastFramesOfAFile)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    const QString shortWav = testtools::makeClip(dir.path(), {.name = "short.wav", .seconds = 0.01});   // 441 frames
    const QString longWav = testtools::makeClip(dir.path(), {.name = "long.wav", .seconds = 1});
    Player player;
    ASSERT_TRUE(player.play(shortWav));
    EXPECT_TRUE(player.pictureSamples(0).isEmpty());
    ASSERT_TRUE(player.play(longWav));
    EXPECT_EQ(player.pictureSamples(44100 - 1024).size(), 2048);
    EXPECT_TRUE(player.pictureSamples(44100 - 1023).isEmpty());
    player.stop();
    EXPECT_TRUE(player.pictureSamples(0).isEmpty());
}

namespace {

using tonvera::audiooutput::AudioOutput;
using tonvera::audiooutput::SampleSource;
using tonvera::audiooutput::SourceBlock;
using tonvera::audiooutput::SourceError;

// A source whose every read fails, and one of endless quiet tone.
struct FailingSource : SampleSource {
    qint64 seek(qint64 position, SourceError&) override { return position; }
    bool read(qint64, SourceBlock&, SourceError& error) override
    {
        error = {-1, QStringLiteral("damaged")};
        return false;
    }
};
struct ToneSource : SampleSource {
    qint64 next = 0;
    qint64 seek(qint64 position, SourceError&) override { return next = position; }
    bool read(qint64 maxFrames, SourceBlock& block, SourceError&) override
    {
        block.position = next;
        block.samples.resize(maxFrames * 2);
        for (qint64 i = 0; i < maxFrames; ++i)
            block.samples[2 * i] = block.samples[2 * i + 1] = qint16(1000 * std::sin(0.06 * double(next + i)));
        next += maxFrames;
        return true;
    }
};

// Does `act` once, on the owner's thread, when the first queued call reaches the output: after the
// reading thread posted it and before the output handles it.
struct BeforeQueuedCall : QObject {
    std::function<void()> act;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && act)
            std::exchange(act, {})();
        return false;
    }
};

} // namespace

// A source's failure that is on its way while the output is closed, or opened on another source, stops
// nothing and touches nothing of the closed reader.
TEST(AudioOutputCore, AFailurePostedBeforeACloseIsDroppedAlsoWhenTheNextSourcePlays)
{
    REQUIRE_SOUND_SERVER();
    FailingSource failing;
    ToneSource tone;
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "opened again" : "closed");
        AudioOutput output;
        QSignalSpy failed(&output, &AudioOutput::sourceFailed);
        BeforeQueuedCall filter;
        filter.act = [&] {
            output.close();
            if (reopen) {
                ASSERT_TRUE(output.open(44100, 2, &tone));
                ASSERT_TRUE(output.play(0));
            }
        };
        output.installEventFilter(&filter);
        ASSERT_TRUE(output.open(44100, 2, &failing)) << output.errorString().toStdString();
        ASSERT_TRUE(output.play(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !filter.act; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(failed.count(), 0);
        EXPECT_EQ(output.isPlaying(), reopen) << "the next source plays on";
        output.removeEventFilter(&filter);
    }
}
