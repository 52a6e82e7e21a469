// The conversion engine in process: the run over the list (one and several files at once), copyAudio's
// blocks, a stop, naming, failures and their cleanup.
#include "components/audiofile/AudioFile.h"
#include "convert/ConversionJob.h"
#include "settings/AppState.h"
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

// Records what one file's conversion reports; can ask to stop after a number of blocks.
struct Recorder : ConversionObserver {
    QStringList statuses;
    QVector<double> fractions;
    int stopAfterBlocks = -1;
    int blocks() const { return int(fractions.size()) - 1; }  // the first report is the 0 before any block
    void status(const QString& t) override { statuses << t; }
    void progress(double f) override { fractions << f; }
    bool stopRequested() override { return stopAfterBlocks >= 0 && blocks() >= stopAfterBlocks; }
};

// A run's context that can be told when to stop; polled after every block.
struct TestRun : tonvera::JobContext {
    TestRun() : JobContext(tonvera::CancelToken(), [this] { take(); }) {}
    std::function<bool()> stopWhen;   // once true, the run is cancelled
    bool stopRequested() override
    {
        if (stopWhen && stopWhen())
            token().cancel();
        return JobContext::stopRequested();
    }
};

QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

ConversionRequest request(QVector<ListItem> items, const QString& mode, const QString& out, int jobs = 1)
{
    ConversionRequest r;
    r.items = std::move(items);
    r.outputFolder = out;
    r.modeCode = mode;
    r.jobs = jobs;
    return r;
}

FileOutcome convertOne(const QString& code, const QString& source, const QString& out, Recorder& r,
                       bool keepPartial = false)
{
    const tonvera::modes::FileMode& mode = *tonvera::modes::fileMode(code);
    OutputNamer namer(out);
    return convertFile(mode, passSetup(mode), source, QFileInfo(source).fileName(), namer, r, keepPartial);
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

    TestRun run;
    const JobReport report = convertFiles(request({{a, false, {}}, {b, true, {}}, {c, false, {}}}, "WAVTOVOX", out), run);
    EXPECT_EQ(filesIn(out), QStringList{"b.vox"});
    EXPECT_EQ(report.outputs, QStringList{out + "/b.vox"});
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_FALSE(report.cancelled);
    const tonvera::JobProgress end = run.snapshot();
    EXPECT_EQ(end.itemsDone, 1);
    EXPECT_EQ(end.itemsTotal, 1);
    EXPECT_TRUE(end.items.isEmpty());
    EXPECT_EQ(end.fraction, 1.0);

    // 3 s of 44.1 kHz stereo: blocks of 2 x 44100 frames, so two blocks (2 s, then 1 s).
    Recorder r;
    ASSERT_EQ(convertOne("WAVTOVOX", b, dir.path(), r).status, FileOutcome::Converted);
    EXPECT_EQ(r.statuses, QStringList{"Converting " + b});
    EXPECT_EQ(r.blocks(), 3) << "two blocks, then the end";
    EXPECT_NEAR(r.fractions[1], 2.0 / 3.0, 1e-9);
    EXPECT_EQ(r.fractions.last(), 1.0);

    // A mono 22050 Hz source goes in blocks of 22050 frames; a WAV target says "Converting File".
    Recorder m;
    convertOne("WAVTOMP3", a, dir.path(), m);
    EXPECT_EQ(m.blocks(), 3);
    EXPECT_EQ(m.statuses, QStringList{"Converting " + a});
    Recorder w;
    convertOne("MP3TOWAV", a, dir.path(), w);
    EXPECT_EQ(w.statuses, QStringList{"Converting File " + a});
}

TEST(ConversionJob, SeveralFilesAtOnceGiveTheSameOutputsAsOneAtATime)
{
    QTemporaryDir dir;
    QVector<ListItem> items;
    for (int i = 0; i < 6; ++i)
        items.append({makeClip(dir.path(), {QStringLiteral("f%1.wav").arg(i), 22050, 1, 200.0 + 100 * i, 1.0}), true, {}});
    items[3].checked = false;
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        const QString out = dir.filePath(QStringLiteral("out%1").arg(jobs));
        ASSERT_TRUE(QDir().mkdir(out));
        TestRun run;
        const JobReport report = convertFiles(request(items, "WAVTOOGG", out, jobs), run);
        EXPECT_TRUE(report.failures.isEmpty());
        EXPECT_EQ(filesIn(out), (QStringList{"f0.ogg", "f1.ogg", "f2.ogg", "f4.ogg", "f5.ogg"}));
        for (int i : {0, 1, 2, 4, 5})
            EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(QStringLiteral("%1/f%2.ogg").arg(out).arg(i)), 2, 44100),
                        200 + 100 * i, 10);
        EXPECT_EQ(run.snapshot().itemsDone, 5);
    }
}

TEST(ConversionJob, AStopRemovesTheUnfinishedOutputUnlessAskedToKeepIt)
{
    QTemporaryDir dir;
    const QString a = makeClip(dir.path(), {"a.wav", 8000, 1, 440, 3.0});
    const QString b = makeClip(dir.path(), {"b.wav", 8000, 1, 440, 1.0});
    const QString done = makeClip(dir.path(), {"done.wav", 8000, 1, 440, 1.0});
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        QTemporaryDir out;
        TestRun run;
        // Stops once the second file has done one block: the first is finished by then.
        run.stopWhen = [&] {
            const tonvera::JobProgress p = run.snapshot();
            return p.itemsDone == 1 && !p.items.isEmpty() && p.items[0].fraction > 0;
        };
        ConversionRequest r = request({{done, true, {}}, {a, true, {}}, {b, true, {}}}, "WAVTOMP3", out.path());
        r.keepPartial = keep;
        const JobReport report = convertFiles(r, run);
        EXPECT_TRUE(report.cancelled);
        EXPECT_FALSE(QFile::exists(out.filePath("b.mp3"))) << "the third file is not started";
        EXPECT_TRUE(QFile::exists(out.filePath("done.mp3"))) << "a file finished before the stop stays";
        if (!keep) {
            EXPECT_EQ(filesIn(out.path()), QStringList{"done.mp3"}) << "nothing unfinished is left, hidden or not";
            EXPECT_EQ(report.removed, QStringList{a});
            EXPECT_TRUE(failureMessage(report).contains("removed") && failureMessage(report).contains(a));
        } else {
            EXPECT_EQ(report.keptPartial, QStringList{out.filePath("a.mp3")});
            // The block in hand was written and the file finished: one second of audio, readable.
            tonvera::AudioFile back;
            back.openRead(out.filePath("a.mp3"));
            ASSERT_GE(back.lastResult(), 0);
            EXPECT_EQ(back.length(), 44100);
        }
    }
}

// The run takes its mode when it starts, as it takes its list: a mode chosen during the run adds nothing.
TEST(ConversionJob, AModeChosenDuringARunChangesNothingOfIt)
{
    QTemporaryDir dir;
    const QString ogg = makeClip(dir.path(), {"x.ogg", 44100, 2, 440, 1.0});
    QTemporaryDir out;
    tonvera::settings::AppState state(dir.path());
    state.setMode("OGGTOWAV");
    ConversionRequest r = request({{ogg, true, {}}}, state.mode(), out.path());
    TestRun run;
    run.stopWhen = [&] {
        const tonvera::JobProgress p = run.snapshot();
        if (!p.items.isEmpty() && p.items[0].fraction > 0)
            state.setMode("WAVTOOGG");  // during the pass
        return false;
    };
    convertFiles(r, run);
    EXPECT_EQ(state.mode(), "WAVTOOGG");
    EXPECT_EQ(filesIn(out.path()), QStringList{"x.wav"});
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
    // A header that promises a second of audio, and nothing after it.
    const QString cut = dir.filePath("cut.wav");
    {
        QFile whole(good);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile part(cut);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(whole.read(44));
    }

    TestRun run;
    const JobReport report = convertFiles(
        request({{missing, true, {}}, {empty, true, {}}, {good, true, {}}, {headerOnly, true, {}}, {cut, true, {}}},
                "WAVTOWMA", out),
        run);
    ASSERT_EQ(report.failures.size(), 3);
    EXPECT_EQ(report.failures[0].source, missing);
    EXPECT_EQ(report.failures[1].source, empty);
    EXPECT_EQ(report.failures[2].source, cut);
    EXPECT_FALSE(report.failures[2].reason.isEmpty()) << "a header without its audio is no conversion";
    EXPECT_FALSE(report.failures[0].reason.isEmpty());
    // A source without audio still gives a (silent) output, as a finished conversion.
    EXPECT_EQ(filesIn(out), (QStringList{"good.wma", "silent.wma"}));
    const QString message = failureMessage(report);
    EXPECT_TRUE(message.startsWith("3 files could not be converted"));
    EXPECT_TRUE(message.contains(missing) && message.contains(empty));
    EXPECT_TRUE(failureMessage(JobReport{}).isEmpty());

    // The WMA pipeline probes the source first: a failed file never reaches the status line.
    Recorder r;
    EXPECT_EQ(convertOne("WAVTOWMA", missing, out, r).status, FileOutcome::Failed);
    EXPECT_TRUE(r.statuses.isEmpty());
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
        TestRun run;
        const JobReport report = convertFiles(request({{source, true, {}}}, mode, out), run);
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
    TestRun run;
    const JobReport report = convertFiles(request({{first, true, {}}, {second, true, {}}}, "WAVTOMP3", out), run);
    EXPECT_EQ(report.outputs, (QStringList{out + "/song (2).mp3", out + "/song (3).mp3"}));
    QFile user(out + "/song.mp3");
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), QByteArray("the user's own file"));
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(out + "/song (2).mp3"), 2, 44100), 440, 10);
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(out + "/song (3).mp3"), 2, 44100), 880, 10);

    // Names from a row's text cannot climb out of the folder.
    const std::pair<const char*, const char*> stems[] = {
        {"a/b", "a_b"}, {"..", "__"}, {".", "_"}, {"", "Unknown"}, {"..\\..\\x", "___.._x"}, {"My Song", "My Song"}};
    for (const auto& [in, expected] : stems)
        EXPECT_EQ(safeFileStem(in), QString(expected)) << in;
    OutputNamer namer(out);
    QString why;
    const QString temporary = namer.reserveTemporary("../escape.wav", ".mp3", &why);
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(".")) << "hidden while it is written";
    EXPECT_EQ(QFileInfo(temporary).absolutePath(), out);
    EXPECT_EQ(namer.publish(temporary, "../escape.wav", ".mp3", &why), out + "/___escape.mp3");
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
