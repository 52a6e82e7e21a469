#include "support/DiscImage.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testtools;

TEST(CliCd, DrivesListsTheImagesWithTheirTracks)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "album", {150, 4500}, FrameContent::Counter);
    qputenv("TONVERA_DISC_IMAGES", (cue + ":" + dir.filePath("gone.cue")).toUtf8());
    const ToolResult r = run(tonveraCliPath(), {"drives"});
    qunsetenv("TONVERA_DISC_IMAGES");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("album.cue (" + cue.toUtf8() + ")")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Track 1    00:02"));
    EXPECT_TRUE(r.out.contains("Track 2    01:00"));
    EXPECT_TRUE(r.out.contains("gone.cue (")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("no audio disc"));
    EXPECT_EQ(run(tonveraCliPath(), {"drives", "extra"}).exitCode, 2);
}

TEST(CliCd, RipsChosenTracksToWavAndMp3)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {40, 50, 60, 70}, FrameContent::Counter);
    const QString out = dir.filePath("out");
    const ToolResult wav = run(tonveraCliPath(), {"rip", "--image", cue, "--tracks", "1,3-4", "--format", "wav", "--out", out});
    EXPECT_EQ(wav.exitCode, 0) << wav.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), QStringList({"Track 1.wav", "Track 3.wav", "Track 4.wav"}));
    EXPECT_TRUE(testtools::wavData(testtools::readFile(out + "/Track 3.wav")) == counterFrames(90, 60));
    EXPECT_TRUE(wav.out.contains("Track 4.wav: extracted"));

    const QString tones = writeCueBin(dir.path(), "tones", {75, 150}, FrameContent::Tones);
    const ToolResult mp3 = run(tonveraCliPath(), {"rip", "--image", tones, "--tracks", "2", "--bitrate", "128kbps",
                                                  "--quality", "high", "--out", out});
    EXPECT_EQ(mp3.exitCode, 0) << mp3.err.toStdString();
    const ProbeInfo info = probe(out + "/Track 2.mp3");
    EXPECT_EQ(info.codec, "mp3");
    EXPECT_EQ(info.bitRate, 128000);
    EXPECT_NEAR(info.durationSec, 2.0, 0.06);
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(out + "/Track 2.mp3"), 2, 44100), toneHz(2), 10);
}

TEST(CliCd, UsageErrorsAndFailures)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {30, 30}, FrameContent::Counter);
    const QStringList usage[] = {
        {"--format", "ogg"}, {"--tracks", "0"}, {"--tracks", "3-1"}, {"--tracks", "x"}, {"--quality", "loud"},
        {"--drive", "0", "--image", cue}, {"--bogus", "1"}, {"--out"},
    };
    for (const QStringList& args : usage)
        EXPECT_EQ(run(tonveraCliPath(), QStringList{"rip"} + args).exitCode, 2) << args.join(' ').toStdString();

    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ToolResult unwritable = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--out", blocker.fileName()});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(unwritable.err.contains("cannot create folder")) << unwritable.err.toStdString();

    ASSERT_TRUE(QDir().mkpath(dir.filePath("out/Track 2.wav")));
    const ToolResult trackBlocked = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--out", dir.filePath("out")});
    EXPECT_EQ(trackBlocked.exitCode, 0) << "a taken name gives way to the next free one";
    EXPECT_TRUE(trackBlocked.out.contains(("saved as " + dir.filePath("out/Track 2 (2).wav")).toUtf8())) << trackBlocked.out.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("out/Track 2.wav")).isDir());

    for (const char* rate : {"150", "abc", "7"}) {
        const ToolResult badRate = run(tonveraCliPath(), {"rip", "--image", cue, "--bitrate", rate, "--out", dir.path()});
        EXPECT_EQ(badRate.exitCode, 2) << rate;
        EXPECT_TRUE(badRate.err.contains("bit rate")) << badRate.err.toStdString();
    }

    EXPECT_EQ(run(tonveraCliPath(), {"rip", "--image", cue, "--tracks", "5", "--out", dir.path()}).exitCode, 1);
    EXPECT_EQ(run(tonveraCliPath(), {"rip", "--image", dir.filePath("none.cue"), "--out", dir.path()}).exitCode, 1);
}
