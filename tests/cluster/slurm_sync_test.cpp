// The library mirror on Slurm: scripts/slurm-sync.sh on a real single-node cluster (scripts/slurm-local.sh,
// started for each test and stopped after it) submits tonvera-cli sync as a job array whose shards together make
// the mirror one run makes, hands every argument through unchanged, and names the tasks that failed.
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace testtools;

namespace {

const QString SyncScript = QStringLiteral(TONVERA_SOURCE_DIR "/scripts/slurm-sync.sh");
const QString ClusterScript = QStringLiteral(TONVERA_SOURCE_DIR "/scripts/slurm-local.sh");

// A cluster of this machine alone for the tests of one fixture; SLURM_CONF points the Slurm commands at it.
class SlurmCluster : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const ToolResult r = run(ClusterScript, {"start", s_dir->path()}, 180000);
        s_started = r.exitCode == 0;
        if (s_started)
            qputenv("SLURM_CONF", QFile::encodeName(s_dir->filePath("slurm.conf")));
        else
            s_why = r.out + r.err;
    }
    static void TearDownTestSuite()
    {
        // Also after a start that failed part way: no daemon outlives the tests.
        const ToolResult r = run(ClusterScript, {"stop", s_dir->path()}, 180000);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        qunsetenv("SLURM_CONF");
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << "the single-node Slurm cluster did not start (scripts/slurm-local.sh start needs "
                                  "root and the packages slurm-wlm and munge):\n"
                               << s_why.toStdString();
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline bool s_started = false;
    static inline QByteArray s_why;
};

// Writes an executable shell script.
bool writeProgram(const QString& path, const QString& script)
{
    return writeFile(path, script.toUtf8())
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Whether the process runs (a zombie waiting to be reaped does not).
bool running(pid_t pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// Tags and stream parameters as ffprobe reports them, for comparing two outputs.
QByteArray tagsOf(const QString& path)
{
    return run("ffprobe", {"-v", "error", "-show_entries", "format_tags:stream=codec_name,sample_rate,channels:stream_tags",
                           "-of", "json", path}).out;
}

} // namespace

TEST(SlurmSyncUsage, RefusesWhatCannotBeShardedBeforeSubmitting)
{
    const QString cli = tonveraCliPath();
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--shards", "0", "--cli", cli, "--", "--format", "flac", "a", "b"}, "--shards takes a number"},
        {{"--cpus-per-task", "two", "--cli", cli, "--format", "flac", "a", "b"}, "--cpus-per-task takes a number"},
        {{"--cli", cli, "--", "--format", "flac", "--shard", "1/2", "a", "b"}, "--shard is set per task"},
        {{"--cli", cli, "--watch", "--format", "flac", "a", "b"}, "--watch never ends"},
        {{"--cli", cli}, "the sync arguments are missing"},
        {{"--cli", "/nonexistent/tonvera-cli", "--format", "flac", "a", "b"}, "is not a program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolResult r = run(SyncScript, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}

// A stand-in for tonvera-cli records each task's arguments and fails in shard 2: every argument arrives as given
// (no splitting, globbing or command substitution), and the failed task is named with its exit code.
TEST_F(SlurmCluster, ArgumentsReachEveryShardUnchangedAndAFailedTaskIsNamed)
{
    QTemporaryDir dir;
    const QString record = dir.filePath("args");
    const QString standIn = dir.filePath("stand-in-cli");
    ASSERT_TRUE(writeProgram(standIn, QStringLiteral("#!/bin/sh\n"
                                                     "printf '%s\\0' \"$@\" > '%1'-\"$SLURM_ARRAY_TASK_ID\"\n"
                                                     "[ \"$3\" = 2/4 ] && { echo 'shard two broke' >&2; exit 3; }\n"
                                                     "exit 0\n")
                                          .arg(record)));
    const QString trap = dir.filePath("substituted");
    const QStringList syncArgs = {"--format", "flac", "--copy", "*.jpg,*.pdf", dir.filePath("my library"),
                                  "$(touch " + trap + ")", "`touch " + trap + "`", "a\nb", "it's \"quoted\"", "*",
                                  "", "--", "-leading dash", "dönüş"};
    const ToolResult r = run(SyncScript, QStringList{"--shards", "4", "--cli", standIn, "--log-dir", dir.path(),
                                                     "--poll", "1", "--"} + syncArgs, 300000);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(trap));
    for (int shard = 0; shard < 4; ++shard) {
        SCOPED_TRACE(shard);
        QByteArray recorded = readFile(record + "-" + QString::number(shard));
        ASSERT_TRUE(recorded.endsWith('\0')) << recorded.toStdString();
        recorded.chop(1);
        QStringList args;
        for (const QByteArray& arg : recorded.split('\0'))
            args << QString::fromUtf8(arg);
        EXPECT_EQ(args, QStringList({"sync", "--shard", QStringLiteral("%1/4").arg(shard), "--jobs", "1"}) + syncArgs);
    }
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(err.contains(QRegularExpression("task 2 of job \\d+ failed: FAILED, exit code 3"))) << r.err.toStdString();
    EXPECT_TRUE(err.contains("shard two broke")) << r.err.toStdString();
    for (const char* fine : {"task 0 ", "task 1 ", "task 3 "})
        EXPECT_FALSE(err.contains(fine)) << r.err.toStdString();
}

// Stopping the script (Ctrl+C, SIGTERM) cancels the job: no task goes on converting behind the user's back.
TEST_F(SlurmCluster, StoppingTheScriptCancelsTheJob)
{
    QTemporaryDir dir;
    const QString standIn = dir.filePath("stand-in-cli");
    ASSERT_TRUE(writeProgram(standIn, QStringLiteral("#!/bin/sh\n"
                                                     "echo $$ > '%1'/started-\"$SLURM_ARRAY_TASK_ID\"\n"
                                                     "exec sleep 600\n")
                                          .arg(dir.path())));
    QProcess script;
    script.start(SyncScript, {"--shards", "4", "--cli", standIn, "--log-dir", dir.path(), "--poll", "1", "--",
                              "--format", "flac", "a", "b"});
    ASSERT_TRUE(script.waitForStarted());
    const auto started = [&] { return QDir(dir.path()).entryList({"started-*"}, QDir::Files); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started().isEmpty() || script.state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(script.state(), QProcess::Running) << script.readAllStandardError().toStdString();
    const QString task = dir.filePath(started().first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(task).trimmed().isEmpty(); }, 10000));
    const pid_t taskPid = readFile(task).trimmed().toInt();

    ::kill(pid_t(script.processId()), SIGTERM);
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 130);
    EXPECT_TRUE(script.readAllStandardError().contains("cancelling job"));
    EXPECT_TRUE(QTest::qWaitFor([] { return run("squeue", {"-h"}).out.trimmed().isEmpty(); }, 60000))
        << run("squeue", {}).out.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running(taskPid); }, 60000)) << "the task's program still runs";
}

// Four shards through Slurm make the mirror one tonvera-cli sync makes of the same tree: the same files under the
// same relative paths, the same decoded audio and tags, the same copies. The library's folder name would be
// split, globbed and substituted by a shell.
TEST_F(SlurmCluster, FourShardMirrorEqualsOneMachineRun)
{
    QTemporaryDir dir;
    const QString library = dir.filePath("library $(touch substituted) 'n' *");
    const struct {
        const char* folder;
        ClipSpec clip;
    } sources[] = {
        {"Artist One/First Album", {"01 intro.wav", 44100, 2, 330}},
        {"Artist One/First Album", {"02 second song.mp3", 44100, 2, 440, 1.5, {}, {"-b", "128", "--tt", "Second", "--ta", "Artist One"}}},
        {"Artist One/First Album", {"03 third.flac", 44100, 2, 550}},
        {"Artist One/Second Album", {"01 opening.ogg", 48000, 2, 660}},
        {"Artist One/Second Album", {"02 b-side.wav", 22050, 1, 770}},
        {"Artist Two", {"single.mp3", 44100, 1, 880, 1.0, {}, {"-b", "96", "--tt", "Single", "--tl", "Singles"}}},
        {"Artist Two/Live", {"encore.flac", 48000, 2, 990}},
        {"Artist Two/Live", {"crowd.wav", 44100, 2, 1100}},
        {"", {"loose track.ogg", 44100, 1, 1210}},
        {"", {"dönüş.wav", 44100, 2, 1320}},
    };
    for (const auto& s : sources) {
        const QString folder = QDir(library).filePath(QString::fromUtf8(s.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_FALSE(makeClip(folder, s.clip).isEmpty());
    }
    ASSERT_TRUE(runOk("metaflac", {"--set-tag=TITLE=Third", "--set-tag=ARTIST=Artist One",
                                   QDir(library).filePath("Artist One/First Album/03 third.flac")}));
    ASSERT_TRUE(runOk("vorbiscomment", {"-w", "-t", "TITLE=Opening", "-t", "ALBUM=Second Album",
                                        QDir(library).filePath("Artist One/Second Album/01 opening.ogg")}));
    ASSERT_TRUE(writeFile(QDir(library).filePath("Artist One/First Album/cover.jpg"), QByteArray(4096, '\xd8')));
    ASSERT_TRUE(writeFile(QDir(library).filePath("Artist Two/notes.txt"), "not copied"));

    const QStringList syncOptions = {"--format", "flac", "--flac-level", "5", "--copy", "*.jpg"};
    const QString oneRun = dir.filePath("mirror of one run");
    const ToolResult single = run(tonveraCliPath(), QStringList{"sync"} + syncOptions + QStringList{library, oneRun},
                                  300000);
    ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();

    const QString sharded = dir.filePath("mirror of four shards");
    const ToolResult slurm = run(SyncScript, QStringList{"--shards", "4", "--cpus-per-task", "1", "--cli",
                                                         tonveraCliPath(), "--log-dir", dir.path(), "--poll", "1", "--"}
                                                 + syncOptions + QStringList{library, sharded}, 600000);
    ASSERT_EQ(slurm.exitCode, 0) << slurm.out.toStdString() << slurm.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("substituted")));

    const QStringList files = filesBelow(oneRun);
    ASSERT_EQ(filesBelow(sharded), files);
    qsizetype outputs = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString mine = QDir(oneRun).filePath(file), theirs = QDir(sharded).filePath(file);
        if (file.endsWith(".flac") && !file.startsWith('.')) {
            ++outputs;
            const QVector<qint16> audio = decodeWithFfmpeg(mine);
            EXPECT_FALSE(audio.isEmpty());
            EXPECT_EQ(decodeWithFfmpeg(theirs), audio);
            EXPECT_EQ(tagsOf(theirs), tagsOf(mine));
        } else if (QFileInfo::exists(QDir(library).filePath(file))) {
            EXPECT_EQ(readFile(theirs), readFile(mine));   // a copy
        }
        // Anything else is the mirror's own record of what it made: present in both is what counts.
    }
    EXPECT_EQ(outputs, std::size(sources));
    EXPECT_TRUE(files.contains("Artist One/First Album/cover.jpg"));
    EXPECT_FALSE(files.contains("Artist Two/notes.txt"));
}
