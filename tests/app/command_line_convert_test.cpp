// "tonvera --convert": the window converts files given on the command line and ends by itself.
#include "support/Tools.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace testtools;

// The two inputs differ in rate (44100 and 22050 Hz) and in channels (2 and 1). ignored.ogg is
// never created, so only the two WAV files are expected out.
TEST(CommandLineConvert, TheWindowConvertsTheFilesAndEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeTone(dir.filePath("a.wav"), 1.5, 44100, 2, 440));
    ASSERT_TRUE(makeTone(dir.filePath("b.wav"), 1.0, 22050, 1, 880));
    const QString out = dir.filePath("out");
    const ToolResult r = run(tonveraPath(), {"--convert", "WAVTOMP3", "--out", out, dir.filePath("a.wav"),
                                             dir.filePath("b.wav"), dir.filePath("ignored.ogg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), QStringList({"a.mp3", "b.mp3"}));
    // Both outputs come out at 44100 Hz, stereo, 320000 bit/s, whatever the input's rate and
    // channels were.
    for (const char* name : {"a.mp3", "b.mp3"}) {
        const ProbeInfo info = probe(out + "/" + name);
        EXPECT_EQ(info.codec, "mp3") << name;
        EXPECT_EQ(info.sampleRate, 44100) << name;
        EXPECT_EQ(info.channels, 2) << name;
        EXPECT_EQ(info.bitRate, 320000) << name;
    }
    // Duration is checked on the longer file only, within 0.1 s of its 1.5 s.
    EXPECT_NEAR(probe(out + "/a.mp3").durationSec, 1.5, 0.1);
}

TEST(CommandLineConvert, AFailedFileIsReportedAndTheExitCodeSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeTone(dir.filePath("long.wav"), 3.0, 44100, 2, 440));
    ASSERT_TRUE(makeTone(dir.filePath("short.wav"), 0.2, 44100, 2, 440));
    const QString out = dir.filePath("out");
    // A file size limit (with its signal ignored) fails the long file's writes, as a full disk does.
    const QString command = QStringLiteral("trap '' XFSZ; ulimit -f 40; exec \"$0\" \"$@\"");
    // In bash, ulimit -f counts 1024-byte blocks, so each file stops at 40960 bytes. Three seconds
    // at 320 kbit/s is about 120000 bytes and fails; 0.2 s is about 8000 bytes and fits. exec "$0"
    // "$@" replaces the shell with the program, where $0 is tonveraPath() and $@ are the arguments
    // after it.
    const ToolResult r = run("bash", {"-c", command, tonveraPath(), "--convert", "WAVTOMP3", "--out", out,
                                      dir.filePath("long.wav"), dir.filePath("short.wav")}, 60000);
    // A failed file gives exit code 1 and is named on standard error, while the short file that
    // follows it is still written.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("long.wav")) << r.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"short.mp3"});
}

TEST(CommandLineConvert, UsageErrorsAndNothingToConvert)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeTone(dir.filePath("a.wav"), 0.5, 8000, 1, 440));
    // Each of these three calls lacks either --out or a folder after it, and each must end with
    // exit code 2.
    EXPECT_EQ(run(tonveraPath(), {"--convert", "WAVTOMP3"}).exitCode, 2);
    EXPECT_EQ(run(tonveraPath(), {"--convert", "WAVTOMP3", "--out"}).exitCode, 2);
    EXPECT_EQ(run(tonveraPath(), {"--convert", "CDTOMP3", dir.filePath("a.wav")}).exitCode, 2);
    const ToolResult wrongFormat = run(tonveraPath(), {"--convert", "MP3TOWAV", "--out", dir.filePath("out"),
                                                       dir.filePath("a.wav")});
    // A WAV file in an MP3-to-WAV run leaves nothing to convert. The run ends with exit code 1
    // rather than 2, and the message goes to standard error.
    EXPECT_EQ(wrongFormat.exitCode, 1);
    EXPECT_TRUE(wrongFormat.err.contains("nothing to convert")) << wrongFormat.err.toStdString();
}

// A termination request stops the window's run as Cancel does: the unfinished output is removed, nothing
// temporary stays, the run names what it removed, and the exit code says the run did not finish.
TEST(CommandLineConvert, TerminationStopsTheRunAndRemovesTheUnfinishedOutput)
{
    QTemporaryDir dir;
    // Three hundred seconds of audio keeps the run going long enough for the signal to arrive
    // mid-file.
    ASSERT_TRUE(makeTone(dir.filePath("long.wav"), 300.0, 44100, 2, 440));
    const QString out = dir.filePath("out");
    QProcess process;
    process.start(tonveraPath(), {"--convert", "WAVTOMP3", "--out", out, dir.filePath("long.wav")});
    ASSERT_TRUE(process.waitForStarted());
    // Waits up to 60 s for any entry in the output folder, hidden ones included, so the signal
    // comes only once writing has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 60000));
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("long.wav"));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(CommandLineConvert, AnOutputFolderThatCannotBeMadeEndsTheRunWithAMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeTone(dir.filePath("a.wav"), 0.5, 8000, 1, 440));
    // Two levels of the output path do not exist. The run ends with exit code 1 and a message, not
    // with a usage error.
    const ToolResult r = run(tonveraPath(), {"--convert", "WAVTOMP3", "--out", dir.filePath("missing/parent/out"),
                                             dir.filePath("a.wav")}, 30000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("output folder cannot be used")) << r.err.toStdString();
}
