/*
 * Runs the tonvera-cli binary's CD commands (drives, rip, play) as a child process against CUE/BIN
 * images written into temporary folders, and checks exit codes, printed lines and the files left
 * behind. Images reach "drives" through the TONVERA_DISC_IMAGES environment variable, which is set
 * just before each run and unset right after so later runs don't inherit it; rip and play take an
 * image by --image. Exit code 0 means success, 1 means a failure while working, and 2 means a
 * usage error.
 */
#include "support/DiscImage.h"
#include "support/Limits.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testtools;

TEST(CliCd, DrivesListsTheImagesWithTheirTracks)
{
    QTemporaryDir dir;
    // Track lengths are in CD frames at 75 per second, so 150 frames print as 00:02 and 4500
    // frames as 01:00.
    const QString cue = writeCueBin(dir.path(), "album", {150, 4500}, FrameContent::Counter);
    // A colon-separated list whose second entry is never created; that entry is still listed, with
    // "no audio disc", and the command still exits 0.
    qputenv("TONVERA_DISC_IMAGES", (cue + ":" + dir.filePath("gone.cue")).toUtf8());
    const ToolResult r = run(tonveraCliPath(), {"drives"});
    qunsetenv("TONVERA_DISC_IMAGES");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("album.cue (" + cue.toUtf8() + ")")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Track 1    00:02"));
    EXPECT_TRUE(r.out.contains("Track 2    01:00"));
    EXPECT_TRUE(r.out.contains("gone.cue (")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("no audio disc"));
    // Any argument after "drives" is a usage error.
    EXPECT_EQ(run(tonveraCliPath(), {"drives", "extra"}).exitCode, 2);
}

TEST(CliCd, RipsChosenTracksToWavAndMp3)
{
    QTemporaryDir dir;
    // Four tracks of 40, 50, 60 and 70 frames, each holding counter frames that are numbered
    // across the whole image.
    const QString cue = writeCueBin(dir.path(), "disc", {40, 50, 60, 70}, FrameContent::Counter);
    const QString out = dir.filePath("out");
    const ToolResult wav = run(tonveraCliPath(), {"rip", "--image", cue, "--tracks", "1,3-4", "--format", "wav", "--out", out});
    EXPECT_EQ(wav.exitCode, 0) << wav.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), QStringList({"Rip.log", "Track 1.wav", "Track 3.wav", "Track 4.wav"}));
    // "1,3-4" picks tracks 1, 3 and 4; track 3 starts after 40 + 50 = 90 frames and lasts 60, so
    // its WAV data must equal counterFrames(90, 60).
    EXPECT_TRUE(testtools::wavData(testtools::readFile(out + "/Track 3.wav")) == counterFrames(90, 60));
    EXPECT_TRUE(wav.out.contains("Track 4.wav: extracted"));

    // Without --format this rip writes MP3, as the checks on Track 2.mp3 expect; track 2 is 150
    // frames, so its duration is 150 / 75 = 2.0 s.
    const QString tones = writeCueBin(dir.path(), "tones", {75, 150}, FrameContent::Tones);
    const ToolResult mp3 = run(tonveraCliPath(), {"rip", "--image", tones, "--tracks", "2", "--bitrate", "128kbps",
                                                  "--quality", "high", "--out", out});
    EXPECT_EQ(mp3.exitCode, 0) << mp3.err.toStdString();
    const ProbeInfo info = probe(out + "/Track 2.mp3");
    EXPECT_EQ(info.codec, "mp3");
    EXPECT_EQ(info.bitRate, 128000);
    EXPECT_NEAR(info.durationSec, 2.0, 0.06);
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(out + "/Track 2.mp3"), 2, 44100), toneHz(2), 10);

    // An output folder named relative to the working folder holds the tracks and their log.
    const ToolResult relative = run("sh", {"-c", "cd \"$1\" && exec \"$2\" rip --image \"$3\" --tracks 1 --format wav --out rel",
                                           "sh", dir.path(), tonveraCliPath(), cue});
    // In the sh -c script, "sh" fills $0, so $1 is the working folder, $2 the CLI and $3 the
    // sheet.
    EXPECT_EQ(relative.exitCode, 0) << relative.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("rel")).entryList(QDir::Files, QDir::Name), QStringList({"Rip.log", "Track 1.wav"}));
    EXPECT_TRUE(testtools::readFile(dir.filePath("rel/Rip.log")).contains("File: Track 1.wav"));
}

TEST(CliCd, UsageErrorsAndFailures)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {30, 30}, FrameContent::Counter);
    // Each list is either invalid or incomplete: a track number of 0, a reversed range, a drive
    // given together with an image, an unknown option, or --out with no value. Each one must exit
    // 2.
    const QStringList usage[] = {
        {"--format", "ogg"}, {"--tracks", "0"}, {"--tracks", "3-1"}, {"--tracks", "x"}, {"--quality", "loud"},
        {"--drive", "0", "--image", cue}, {"--bogus", "1"}, {"--out"},
    };
    for (const QStringList& args : usage)
        EXPECT_EQ(run(tonveraCliPath(), QStringList{"rip"} + args).exitCode, 2) << args.join(' ').toStdString();

    // A plain file sits where the output folder should be, so the folder cannot be created and the
    // rip exits 1.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ToolResult unwritable = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--out", blocker.fileName()});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(unwritable.err.contains("cannot create folder")) << unwritable.err.toStdString();

    // A directory takes the name "Track 2.wav"; the rip must pick "Track 2 (2).wav", say so, exit
    // 0, and leave the directory as it was.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out/Track 2.wav")));
    const ToolResult trackBlocked = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--out", dir.filePath("out")});
    EXPECT_EQ(trackBlocked.exitCode, 0) << "a taken name gives way to the next free one";
    EXPECT_TRUE(trackBlocked.out.contains(("saved as " + dir.filePath("out/Track 2 (2).wav")).toUtf8())) << trackBlocked.out.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("out/Track 2.wav")).isDir());

    // Only forms such as "128kbps" are accepted here; each of these values must give exit 2 and an
    // error that mentions the bit rate.
    for (const char* rate : {"150", "abc", "7"}) {
        const ToolResult badRate = run(tonveraCliPath(), {"rip", "--image", cue, "--bitrate", rate, "--out", dir.path()});
        EXPECT_EQ(badRate.exitCode, 2) << rate;
        EXPECT_TRUE(badRate.err.contains("bit rate")) << badRate.err.toStdString();
    }

    // Asking for track 5 of a two-track image, or naming a sheet that does not exist, is a failure
    // (exit 1) rather than a usage error.
    EXPECT_EQ(run(tonveraCliPath(), {"rip", "--image", cue, "--tracks", "5", "--out", dir.path()}).exitCode, 1);
    EXPECT_EQ(run(tonveraCliPath(), {"rip", "--image", dir.filePath("none.cue"), "--out", dir.path()}).exitCode, 1);
}

// A CUE sheet whose FILE is a FIFO (or a sheet beside a BIN named directly): drives, rip and play say the
// image cannot be used instead of waiting forever for a writer.
TEST(CliCd, ASheetNamingAFifoIsRefusedWithoutHanging)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.bin");
    // Opening a FIFO for reading blocks until a writer appears, so any command that opened it
    // would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString cue = dir.filePath("pipe.cue");
    ASSERT_TRUE(writeFile(cue, "FILE \"pipe.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
    const QString bin = dir.filePath("other.bin");
    // Ten frames of 2352 bytes each, the size of a CD audio frame; next to this BIN, other.cue is
    // made a FIFO.
    ASSERT_TRUE(writeFile(bin, QByteArray(2352 * 10, '\0')));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("other.cue")).constData(), 0600), 0);
    for (const QString& image : {cue, bin}) {
        SCOPED_TRACE(image.toStdString());
        qputenv("TONVERA_DISC_IMAGES", image.toUtf8());
        const ToolResult drives = run(tonveraCliPath(), {"drives"}, 20000);
        qunsetenv("TONVERA_DISC_IMAGES");
        EXPECT_EQ(drives.exitCode, 0) << "ended: " << drives.err.toStdString();
        EXPECT_TRUE(drives.out.contains("no audio disc")) << drives.out.toStdString();
        const ToolResult rip = run(tonveraCliPath(), {"rip", "--image", image, "--out", dir.filePath("out")}, 20000);
        EXPECT_EQ(rip.exitCode, 1) << rip.err.toStdString();
        EXPECT_TRUE(rip.err.contains("not a disc image file")) << rip.err.toStdString();
        const ToolResult play = run(tonveraCliPath(), {"play", "--image", image, "--track", "1"}, 20000);
        EXPECT_EQ(play.exitCode, 1) << play.err.toStdString();
    }
}

// Ripping onto a disk that fills up: a track is "extracted" only when it was kept whole with its tag; one
// that could not be kept is "failed", and nothing short is left under a final name.
TEST(CliCd, ATrackIsExtractedOnlyWhenItIsCompleteOnAFullDisk)
{
    QTemporaryDir dir;
    // One track of 150 frames, which is 2.0 s, in every case.
    const QString cue = writeCueBin(dir.path(), "full", {150}, FrameContent::Counter);
    struct Case {
        const char* format;
        int diskKiB;
    } cases[] = {{"wav", 340}, {"wav", 344}, {"wav", 348}, {"wav", 352}, {"mp3", 24}, {"mp3", 28}, {"mp3", 32}, {"mp3", 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " on " + std::to_string(c.diskKiB) + " KiB");
        QTemporaryDir parent;
        SmallDisk disk(parent.path(), c.diskKiB);
        if (!disk.isMounted())
            GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
        const ToolResult r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", c.format, "--bitrate", "128kbps",
                                                    "--out", disk.path()});
        const QString track = disk.filePath(QStringLiteral("Track 1.") + c.format);
        // Which outcome a case gets is not fixed in advance; each branch checks what must hold for
        // that outcome.
        if (r.out.contains("extracted")) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_FALSE(r.out.contains("failed")) << r.out.toStdString();
            ASSERT_TRUE(QFileInfo::exists(track));
            EXPECT_NEAR(probe(track).durationSec, 2.0, 0.06);
            if (QByteArray(c.format) == "wav") {
                const QByteArray bytes = readFile(track);
                EXPECT_EQ(wavData(bytes), counterFrames(0, 150));
                // The RIFF size is little-endian in bytes 4–7, and the uint cast keeps the 24-bit
                // shift out of signed int. The size counts everything after the "RIFF" id and the
                // size field itself, hence the + 8.
                const quint32 riffSize = uchar(bytes[4]) | uchar(bytes[5]) << 8 | uchar(bytes[6]) << 16 | uint(uchar(bytes[7])) << 24;
                EXPECT_EQ(qint64(riffSize) + 8, bytes.size()) << "the RIFF size tells the file's";
            }
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("failed")) << r.out.toStdString();
            // Nothing but the rip's log, which tells of the failed track (when there was room for it).
            EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Track")), QStringList());
        }
    }
}
