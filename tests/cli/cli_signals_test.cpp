// tonvera-cli stopped by signals, as real child processes: a termination request stops a run as Cancel
// does and names what it removed (or, asked to, kept); whatever is killed outright stays under its hidden
// temporary name.
#include "support/Clips.h"
#include "support/DiscImage.h"
#include "support/Tools.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace testtools;

namespace {

QStringList visibleFiles(const QString& dir) { return QDir(dir).entryList(QDir::Files); }
QStringList hiddenFiles(const QString& dir)
{
    QStringList hidden;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith('.'))
            hidden << name;
    return hidden;
}

// Starts tonvera-cli with args, waits until an output is being written into out and stops the process
// there (SIGSTOP), so that a signal sent next meets it in the middle of the file however fast it runs.
void startWriting(QProcess& process, const QStringList& args, const QString& out)
{
    process.start(tonveraCliPath(), args);
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hiddenFiles(out).isEmpty() || process.state() == QProcess::NotRunning; },
                                60000));
    ::kill(pid_t(process.processId()), SIGSTOP);
    ASSERT_EQ(process.state(), QProcess::Running) << "the run ended before an output was started";
}

// Sends signo to the stopped process and lets it go on.
void signalStopped(QProcess& process, int signo)
{
    ::kill(pid_t(process.processId()), signo);
    ::kill(pid_t(process.processId()), SIGCONT);
}

} // namespace

TEST(CliSignals, TerminationStopsAConversionAndRemovesTheUnfinishedOutput)
{
    QTemporaryDir dir;
    const QString source = makeClip(dir.path(), {"long.wav", 44100, 2, 440, 240.0});
    ASSERT_FALSE(source.isEmpty());
    for (const int signo : {SIGTERM, SIGHUP, SIGINT}) {
        const QString out = dir.filePath(QStringLiteral("out%1").arg(signo));
        QProcess process;
        startWriting(process, {"convert", "--mode", "WAVTOMP3", "--jobs", "1", "--out", out, source}, out);
        signalStopped(process, signo);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signo;
        EXPECT_EQ(process.exitCode(), 1) << signo;
        const QByteArray err = process.readAllStandardError();
        EXPECT_TRUE(err.contains(("unfinished output removed for: " + source).toUtf8())) << err.toStdString();
        EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty()) << signo;
    }

    // --keep-partial keeps what was written under the final name, with true headers.
    const QString out = dir.filePath("kept");
    QProcess process;
    startWriting(process, {"convert", "--mode", "WAVTOMP3", "--keep-partial", "--out", out, source}, out);
    signalStopped(process, SIGTERM);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains(("kept as far as written: " + out + "/long.mp3").toUtf8())) << err.toStdString();
    EXPECT_EQ(visibleFiles(out), QStringList{"long.mp3"});
    EXPECT_TRUE(hiddenFiles(out).isEmpty());
    const ProbeInfo info = probe(out + "/long.mp3");
    EXPECT_EQ(info.codec, "mp3");
    EXPECT_GT(info.durationSec, 0.5);
    EXPECT_LT(info.durationSec, 235);
}

TEST(CliSignals, AKilledRunLeavesNothingUnderAFinalName)
{
    QTemporaryDir dir;
    const QString source = makeClip(dir.path(), {"long.wav", 44100, 2, 440, 240.0});
    const QString cue = writeCueBin(dir.path(), "disc", {75 * 240}, FrameContent::Tones);
    const std::pair<const char*, QStringList> runs[] = {
        {"convert", {"convert", "--mode", "WAVTOOGG", "--out", dir.filePath("convert"), source}},
        {"rip", {"rip", "--image", cue, "--format", "wav", "--out", dir.filePath("rip")}},
    };
    for (const auto& [name, args] : runs) {
        const QString out = dir.filePath(name);
        QProcess process;
        startWriting(process, args, out);
        process.kill();
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_TRUE(visibleFiles(out).isEmpty()) << name;
        EXPECT_EQ(hiddenFiles(out).size(), 1) << name << ": the part stays under its temporary name";
    }
}

// A terminated rip keeps the track in hand only as far as its audio was copied: finished, with headers
// that give its true length, and named as incomplete, never under its final name. A track stopped in a
// secure rip's test read holds no audio and leaves nothing. The log names every track with its outcome.
TEST(CliSignals, TerminatedRipKeepsWhatWasCopiedMarkedIncomplete)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {75 * 600, 75 * 10}, FrameContent::Counter);
    const struct {
        const char* format;
        const char* mode;
        const char* kept;   // empty: nothing of the track
    } cases[] = {
        // Burst: the copy is written as it is read.
        {"wav", "burst", "Track 1 (incomplete).wav"},
        {"mp3", "burst", "Track 1 (incomplete).mp3"},
        // Secure: a signal met in the test read, before any audio was copied.
        {"mp3", "secure", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.mode);
        const QString out = dir.filePath(QStringLiteral("%1-%2").arg(c.format, c.mode));
        QProcess process;
        startWriting(process, {"rip", "--image", cue, "--format", c.format, "--mode", c.mode, "--out", out}, out);
        signalStopped(process, SIGTERM);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(hiddenFiles(out).isEmpty());
        const QString kept = QString::fromLatin1(c.kept);
        EXPECT_EQ(visibleFiles(out), kept.isEmpty() ? QStringList{"Rip.log"} : QStringList({"Rip.log", kept}));
        const QByteArray log = readFile(out + "/Rip.log");
        EXPECT_TRUE(log.contains("Track 01\n  File: " + (kept.isEmpty() ? QByteArray("(none)") : kept.toUtf8()) + "\n"))
            << log.toStdString();
        EXPECT_TRUE(log.contains("  Result: stopped\n"));
        EXPECT_TRUE(log.contains("Track 02\n  File: (none)\n  Result: not ripped, the rip was stopped before it\n"));
        if (kept.isEmpty())
            continue;
        // What ffmpeg decodes is exactly the CD frames written, with no error.
        const ToolResult decoded = run("ffmpeg", {"-v", "error", "-i", out + "/" + kept, "-f", "s16le", "-"});
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_TRUE(decoded.err.isEmpty()) << decoded.err.toStdString();
        EXPECT_EQ(decoded.out.size() % 2352, 0);
        EXPECT_GT(decoded.out.size(), 0);
        EXPECT_LT(decoded.out.size(), 75 * 600 * 2352);
        if (QString(c.format) != "wav")
            continue;
        const QByteArray wav = readFile(out + "/" + kept);
        const auto le32 = [&](int at) {
            return quint32(uchar(wav[at])) | quint32(uchar(wav[at + 1])) << 8 | quint32(uchar(wav[at + 2])) << 16
                 | quint32(uchar(wav[at + 3])) << 24;
        };
        // The header says what the file holds: the data chunk's size is the frames written, the RIFF size
        // covers the file (with the track's tag chunk after the data).
        const QByteArray data = wavData(wav);
        EXPECT_EQ(le32(40), quint32(data.size()));
        EXPECT_TRUE(data == decoded.out);
        EXPECT_EQ(le32(4), quint32(wav.size() - 8));
    }
}

TEST(CliSignals, ATruncatedSourceIsConvertedWithAWarning)
{
    QTemporaryDir dir;
    const QByteArray whole = readFile(makeClip(dir.path(), {"whole.wav", 44100, 2, 440, 4.0}));
    const QString cut = dir.filePath("cut.wav");
    ASSERT_TRUE(writeFile(cut, whole.left(44 + (whole.size() - 44) / 2)));   // the header still says 4 s
    const ToolResult r = run(tonveraCliPath(), {"convert", "--mode", "WAVTOMP3", "--out", dir.filePath("out"), cut});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cut.wav: damaged or truncated: its header promises 4.0 s, 2.0 s could be read"))
        << r.err.toStdString();
    EXPECT_NEAR(probe(dir.filePath("out/cut.mp3")).durationSec, 2.0, 0.1) << "what could be read is kept";
}
