// The conversion engine in process: the job walk, copyAudio's blocks and texts, Cancel, naming,
// failures and their cleanup.
#include "components/audiofile/AudioFile.h"
#include "convert/ConversionJob.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace testtools;
using namespace tonvera::convert;

namespace {

// Records everything the engine reports; can ask to stop after a number of blocks.
struct Recorder : ConversionObserver {
    QStringList statuses, texts;
    QVector<double> fractions;
    int blocks = 0;
    int stopAfterBlocks = -1;
    std::function<void()> onBlock;
    void status(const QString& t) override { statuses << t; }
    void progress(double f) override { fractions << f; }
    void progressText(const QString& t) override { texts << t; }
    void letEventsRun() override
    {
        ++blocks;
        if (onBlock)
            onBlock();
    }
    bool stopRequested() override { return stopAfterBlocks >= 0 && blocks >= stopAfterBlocks; }
};

QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

JobReport runJob(ItemList& list, const QString& mode, const QString& out, Recorder& recorder)
{
    return convertCheckedFiles(list, [&] { return mode; }, out, recorder);
}

} // namespace

TEST(ConversionJob, OnlyCheckedRowsAreConvertedWithBlocksOfChannelsTimesRate)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const QString a = makeClip(dir.path(), {"a.wav", 22050, 1, 440, 2.0});
    const QString b = makeClip(dir.path(), {"b.wav", 44100, 2, 440, 3.0});
    const QString c = makeClip(dir.path(), {"c.wav", 22050, 1, 440, 1.0});

    ItemList list({{a, false}, {b, true}, {c, false}});
    Recorder r;
    const JobReport report = runJob(list, "WAVTOVOX", out, r);
    EXPECT_EQ(filesIn(out), QStringList{"b.vox"});
    EXPECT_EQ(report.outputs, QStringList{out + "/b.vox"});
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(r.statuses, QStringList{"Converting " + b});
    // 3 s of 44.1 kHz stereo: blocks of 2 x 44100 frames, so two blocks (2 s, then 1 s).
    EXPECT_EQ(r.blocks, 2);
    EXPECT_EQ(r.texts, (QStringList{"Progress 0%", "Progress 66 %", "Progress 100 %", "Progress 100%"}));
    ASSERT_EQ(r.fractions.size(), 4);
    EXPECT_NEAR(r.fractions[1], 2.0 / 3.0, 1e-9);
    EXPECT_EQ(r.fractions.last(), 1.0);

    // A mono 22050 Hz source goes in blocks of 22050 frames; a WAV target says "Converting File".
    ItemList mono({{a, true}});
    Recorder m;
    runJob(mono, "WAVTOMP3", out, m);
    EXPECT_EQ(m.blocks, 2);
    EXPECT_EQ(m.statuses, QStringList{"Converting " + a});
    ItemList wav({{a, true}});
    Recorder w;
    runJob(wav, "MP3TOWAV", out, w);
    EXPECT_EQ(w.statuses, QStringList{"Converting File " + a});
    EXPECT_EQ(filesIn(out), (QStringList{"a.mp3", "a.wav", "b.vox"}));
}

TEST(ConversionJob, CancelKeepsTheFileInHandAndEndsBeforeTheNextRow)
{
    QTemporaryDir dir;
    const QString a = makeClip(dir.path(), {"a.wav", 8000, 1, 440, 3.0});
    const QString b = makeClip(dir.path(), {"b.wav", 8000, 1, 440, 1.0});
    ItemList list({{a, true}, {b, true}});
    Recorder r;
    r.stopAfterBlocks = 1;
    const JobReport report = runJob(list, "WAVTOMP3", dir.path(), r);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(list.selected(), 1) << "the second row is selected before the job ends";
    EXPECT_EQ(r.statuses.size(), 1) << "the second file is not started";
    ASSERT_EQ(report.outputs, QStringList{dir.filePath("a.mp3")});
    EXPECT_FALSE(QFile::exists(dir.filePath("b.mp3")));
    EXPECT_EQ(r.texts.last(), "Progress 100%");
    // The block in hand was written and the file finished: one second of audio, readable.
    tonvera::AudioFile back;
    back.openRead(dir.filePath("a.mp3"));
    ASSERT_GE(back.lastResult(), 0);
    EXPECT_EQ(back.length(), 44100);
}

TEST(ConversionJob, ModeChangedDuringARunAddsOnlyLaterPasses)
{
    QTemporaryDir dir;
    const QString ogg = makeClip(dir.path(), {"x.ogg", 44100, 2, 440, 1.0});
    for (const auto& [changeTo, expected] :
         {std::pair<QString, QStringList>{"WAVTOOGG", {"x.ogg", "x.wav"}},
          std::pair<QString, QStringList>{"MP3TOWAV", {"x.wav"}}}) {
        SCOPED_TRACE(changeTo.toStdString());
        QTemporaryDir out;
        QString mode = "OGGTOWAV";
        ItemList list({{ogg, true}});
        Recorder r;
        r.onBlock = [&] { mode = changeTo; };
        convertCheckedFiles(list, [&] { return mode; }, out.path(), r);
        EXPECT_EQ(filesIn(out.path()), expected);
    }
}

TEST(ConversionJob, FailuresAreListedAndLeaveNoOutput)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const QString empty = dir.filePath("empty.wav");
    QFile(empty).open(QIODevice::WriteOnly);
    const QString good = makeClip(dir.path(), {"good.wav", 22050, 1, 440, 1.0});
    const QString missing = dir.filePath("missing.wav");
    const QString headerOnly = dir.filePath("silent.wav");  // a WAV header without audio
    {
        tonvera::AudioFile writer;
        writer.openWrite(headerOnly);
        writer.close();
        ASSERT_EQ(QFileInfo(headerOnly).size(), 44);
    }

    ItemList list({{missing, true}, {empty, true}, {good, true}, {headerOnly, true}});
    Recorder r;
    const JobReport report = runJob(list, "WAVTOWMA", out, r);
    ASSERT_EQ(report.failures.size(), 2);
    EXPECT_EQ(report.failures[0].source, missing);
    EXPECT_EQ(report.failures[1].source, empty);
    EXPECT_FALSE(report.failures[0].reason.isEmpty());
    // The WMA pipeline probes the source first: failed files never reach the status line.
    EXPECT_EQ(r.statuses, (QStringList{"Converting " + good, "Converting " + headerOnly}));
    // A source without audio still gives a (silent) output, as a finished conversion.
    EXPECT_EQ(filesIn(out), (QStringList{"good.wma", "silent.wma"}));
    const QString message = failureMessage(report);
    EXPECT_TRUE(message.startsWith("2 files could not be converted"));
    EXPECT_TRUE(message.contains(missing) && message.contains(empty));
    EXPECT_TRUE(failureMessage(JobReport{}).isEmpty());
}

TEST(ConversionJob, WriteErrorPartWayRemovesTheOutput)
{
    QTemporaryDir dir;
    const QString source = makeClip(dir.path(), {"long.wav", 44100, 2, 440, 10.0});
    // A file size limit makes writes fail part-way, as a full disk does: in a block, or when the
    // writer finishes the file, depending on how much the format's writer holds back.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const char* mode : {"MP3TOWAV", "WAVTOMP3", "WAVTOOGG", "WAVTOWMA", "WAVTOVOX"}) {
        const QString out = dir.filePath(mode);
        ASSERT_TRUE(QDir().mkdir(out));
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = 20 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        ItemList list({{source, true}});
        Recorder r;
        const JobReport report = runJob(list, mode, out, r);
        setrlimit(RLIMIT_FSIZE, &old);
        ASSERT_EQ(report.failures.size(), 1) << mode;
        // Every writer names the system's reason.
        EXPECT_TRUE(report.failures[0].reason.contains("File too large")) << mode << ": " << report.failures[0].reason.toStdString();
        EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            << mode << ": a half-written output was left behind";
    }
}

TEST(ConversionJob, OutputsNeverReplaceFilesAndStayInTheFolder)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out + "/sub"));
    QDir().mkdir(dir.filePath("one"));
    QDir().mkdir(dir.filePath("two"));
    const QString first = makeClip(dir.filePath("one"), {"song.wav", 22050, 1, 440, 1.0});
    const QString second = makeClip(dir.filePath("two"), {"song.wav", 22050, 1, 880, 1.0});
    {
        QFile user(out + "/song.mp3");
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("the user's own file");
    }
    ItemList list({{first, true}, {second, true}});
    Recorder r;
    const JobReport report = runJob(list, "WAVTOMP3", out, r);
    EXPECT_EQ(report.outputs, (QStringList{out + "/song (2).mp3", out + "/song (3).mp3"}));
    QFile user(out + "/song.mp3");
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), QByteArray("the user's own file"));
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(out + "/song (2).mp3"), 2, 44100), 440, 10);
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(out + "/song (3).mp3"), 2, 44100), 880, 10);

    // Names from a row's text cannot climb out of the folder.
    const std::pair<const char*, const char*> stems[] = {
        {"a/b", "a_b"}, {"..", "__"}, {".", "_"}, {"", "Unknown"}, {"..\\..\\x", ".._.._x"}, {"My Song", "My Song"}};
    for (const auto& [in, expected] : stems)
        EXPECT_EQ(safeFileStem(in), QString(expected)) << in;
    OutputNamer namer(out);
    QString why;
    const QString temporary = namer.reserveTemporary("../escape.wav", ".mp3", &why);
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(".")) << "hidden while it is written";
    EXPECT_EQ(QFileInfo(temporary).absolutePath(), out);
    EXPECT_EQ(namer.publish(temporary, "../escape.wav", ".mp3", &why), out + "/.._escape.mp3");
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(namer.firstName("...", ".mp3"), out + "/__.mp3");
}

TEST(ConversionJob, OutputFolderAndProgressText)
{
    QTemporaryDir dir;
    QString why;
    EXPECT_TRUE(createOutputFolder(dir.filePath("new"), &why));
    EXPECT_TRUE(QFileInfo(dir.filePath("new")).isDir());
    EXPECT_TRUE(createOutputFolder(dir.filePath("new"), &why)) << "an existing folder is fine";
    EXPECT_FALSE(createOutputFolder(dir.filePath("missing/parent"), &why));
    EXPECT_TRUE(why.contains("parent")) << why.toStdString();
    QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(createOutputFolder(dir.filePath("file"), &why));

    const std::pair<double, const char*> texts[] = {
        {42.93, "Progress 42 %"}, {7.5, "Progress 7 %"}, {100, "Progress 100 %"}, {0.4, "Progress 0 %"},
        {130, "Progress 100 %"}};
    for (const auto& [percent, text] : texts)
        EXPECT_EQ(progressText(percent), QString(text)) << percent;
}
