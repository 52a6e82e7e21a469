// tonvera-cli sync on real trees made here: odd names, nested folders, covers and booklets, a user's own
// files in the mirror, changed tags against changed audio, a run killed outright, shards at once, and a
// watching run fed by a slow writer. Outputs are checked by ffprobe and ffmpeg.
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace testtools;

namespace {

// Both paths are relative to the mirror's root and end in a slash, so a startsWith test matches
// only files inside that hidden folder.
const QString WorkFolder = QStringLiteral(".tonvera-mirror/work/");
const QString StateFolder = QStringLiteral(".tonvera-mirror/state/");

// Every sync call in these tests goes through here with the same third argument to run, 300000,
// and prefixes the "sync" subcommand.
ToolResult sync(const QStringList& args) { return run(tonveraCliPath(), QStringList{"sync"} + args, 300000); }

// The summary line a run prints.
QString summaryOf(const ToolResult& result) { return QString::fromUtf8(result.out).trimmed().section('\n', -1); }

// The files of a mirror outside its hidden folder.
QStringList outputsBelow(const QString& mirror)
{
    // The order is filesBelow's; the tests compare the result with sorted lists, so they rely on
    // filesBelow listing paths in sorted order.
    QStringList outputs;
    for (const QString& file : filesBelow(mirror))
        if (!file.startsWith(".tonvera-mirror/"))
            outputs << file;
    return outputs;
}

// Every file the mirror keeps in its hidden folder must be a state of an output it holds: no leftovers.
void expectNoLeftovers(const QString& mirror)
{
    // Any file still in the work folder is a leftover, such as a part a killed run left behind.
    for (const QString& file : filesBelow(mirror)) {
        EXPECT_FALSE(file.startsWith(WorkFolder)) << file.toStdString();
        if (file.startsWith(StateFolder)) {
            // Strips the state folder's prefix and the last five characters of the name, so a
            // state for a/long.mp3 is a/long.mp3 followed by a five-character suffix.
            const QString output = file.mid(StateFolder.size()).chopped(5);
            EXPECT_TRUE(QFileInfo::exists(mirror + '/' + output)) << "a state without its output: " << file.toStdString();
        }
    }
}

// Identifies one state of a file on disk: a replaced file gets another inode, a rewritten one
// another modification time, so equal ids mean it was not touched.
struct FileId {
    ino_t inode = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};
FileId fileId(const QString& path)
{
    // A failed stat yields the all-zero id, which matches only another failed lookup.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Seconds and nanoseconds folded into one count: 2 s and 5 ns give 2000000005.
    return {info.st_ino, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The hash of a file's audio packets as they are stored (ffmpeg's stream copy): equal only when not re-encoded.
QByteArray packetHash(const QString& path)
{
    // The md5 muxer hashes the copied packets without decoding them, and only audio streams are
    // mapped, so a changed tag leaves the hash as it was while a new encoding changes it.
    return run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-"}).out.trimmed();
}

QString streamTag(const QString& path, const QString& key)
{
    // Asks for the key among both stream and format tags, so it is found whichever level the
    // container keeps it at; nw=1:nk=1 prints the bare value.
    return QString::fromUtf8(run("ffprobe", {"-v", "error", "-show_entries", "stream_tags=" + key + ":format_tags=" + key,
                                             "-of", "default=nw=1:nk=1", path})
                                 .out)
        .trimmed();
}

void writeText(const QString& path, const QByteArray& text)
{
    // The parent folders are made first, so text can be written deep in a tree that does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(writeFile(path, text)) << path.toStdString();
}

// A clip made in dir and moved to the relative path in root (the clip tools take plain names only).
QString clipAt(const QString& root, const QString& relative, ClipSpec spec)
{
    // The clip is made at the root and renamed into place, a move within one tree.
    QDir().mkpath(root);
    const QString made = makeClip(root, spec);
    const QString path = root + '/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    // A failure is recorded without ending the test, and the empty path returned is ignored by
    // most callers.
    if (made.isEmpty() || !QFile::rename(made, path)) {
        ADD_FAILURE() << "cannot make " << relative.toStdString();
        return {};
    }
    return path;
}

} // namespace

TEST(CliSync, MirrorsATreeWithOddNamesAndLeavesAnUnchangedTreeUntouched)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("music"), mirror = dir.filePath("mirror");
    // Names with quotes, an apostrophe, a leading dash, non-ASCII letters and a space, at several
    // depths.
    const QStringList audio = {"Artist One/Album \"Best\"/01 it's here.wav", "Ärtist/Ålbum/-02 dash.flac",
                               "Ärtist/Ålbum/disc 2/03 mp3 kept.mp3", "top.ogg"};
    clipAt(source, audio[0], {"a.wav", 44100, 2, 440, 1.0});
    clipAt(source, audio[1], {"b.flac", 44100, 2, 550, 1.0});
    const QString keptMp3 = clipAt(source, audio[2], {"c.mp3", 44100, 2, 660, 1.0});   // lame -b 128: the target's quality
    clipAt(source, audio[3], {"d.ogg", 44100, 2, 770, 1.0});
    // A tag in the FLAC source, to be found again in its MP3 output.
    ASSERT_TRUE(runOk("metaflac", {"--set-tag=TITLE=Dash Title", source + '/' + audio[1]}));
    writeText(source + "/Artist One/Album \"Best\"/cover.jpg", "not really a jpeg");
    writeText(source + "/Ärtist/Ålbum/booklet.PDF", "%PDF-1.4");
    writeText(source + "/Ärtist/notes.txt", "not copied");
    // A hidden file and a .txt that no --copy pattern names: neither may reach the mirror.
    writeText(source + "/.hidden.wav", "not a source");

    const ToolResult first = sync({"--format", "mp3", "--copy", "*.jpg,*.pdf", "--jobs", "2", source, mirror});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // Three conversions (the WAV, the FLAC and the OGG); three copies: cover.jpg, booklet.PDF (so
    // the patterns match regardless of case) and the MP3 already in the target format.
    EXPECT_EQ(summaryOf(first), "converted 3, retagged 0, copied 3, removed 0, failed 0");
    const QStringList expected = {"Artist One/Album \"Best\"/01 it's here.mp3", "Artist One/Album \"Best\"/cover.jpg",
                                  "top.mp3", "Ärtist/Ålbum/-02 dash.mp3", "Ärtist/Ålbum/booklet.PDF",
                                  "Ärtist/Ålbum/disc 2/03 mp3 kept.mp3"};
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(outputsBelow(mirror), sortedExpected);
    for (const QString& output : expected) {
        if (!output.endsWith(".mp3"))
            continue;
        const ProbeInfo info = probe(mirror + '/' + output);
        EXPECT_EQ(info.codec, "mp3") << output.toStdString();
        EXPECT_NEAR(info.durationSec, 1.0, 0.1) << output.toStdString();
    }
    // Byte for byte the source, so it was copied, not encoded again.
    EXPECT_EQ(readFile(mirror + "/Ärtist/Ålbum/disc 2/03 mp3 kept.mp3"), readFile(keptMp3));
    EXPECT_EQ(readFile(mirror + "/Ärtist/Ålbum/booklet.PDF"), "%PDF-1.4");
    EXPECT_EQ(streamTag(mirror + "/Ärtist/Ålbum/-02 dash.mp3", "title"), "Dash Title");
    expectNoLeftovers(mirror);

    // Nothing changed: nothing is written, not even a state.
    QMap<QString, FileId> before;
    // A snapshot of every file, hidden folder included, to prove the second run writes nothing.
    for (const QString& file : filesBelow(mirror))
        before.insert(file, fileId(mirror + '/' + file));
    const ToolResult second = sync({"--format", "mp3", "--copy", "*.jpg,*.pdf", source, mirror});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(summaryOf(second), "converted 0, retagged 0, copied 0, removed 0, failed 0");
    // A file that had no entry would meet a zero id here and fail.
    for (const QString& file : filesBelow(mirror))
        EXPECT_EQ(fileId(mirror + '/' + file), before.value(file)) << file.toStdString();
    // QMap keys come out sorted, so this also shows no file appeared or vanished.
    EXPECT_EQ(filesBelow(mirror), before.keys());
}

TEST(CliSync, ChangedTagsAreRewrittenAndOnlyChangedAudioIsConvertedAgain)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("music"), mirror = dir.filePath("mirror");
    const QString retitled = clipAt(source, "a/retitled.flac", {"x.flac", 44100, 2, 440, 2.0});
    const QString newAudio = clipAt(source, "a/new audio.flac", {"y.flac", 44100, 2, 440, 2.0});
    clipAt(source, "same.flac", {"z.flac", 44100, 2, 440, 2.0});
    // Both sources start with the same tags.
    for (const QString& path : {retitled, newAudio})
        ASSERT_TRUE(runOk("metaflac", {"--set-tag=TITLE=Old", "--set-tag=ARTIST=Someone", path}));
    ASSERT_EQ(sync({"--format", "opus", source, mirror}).exitCode, 0);
    const QString retitledOut = mirror + "/a/retitled.opus", newAudioOut = mirror + "/a/new audio.opus";
    const QByteArray packetsBefore = packetHash(retitledOut);
    ASSERT_FALSE(packetsBefore.isEmpty());
    const FileId sameBefore = fileId(mirror + "/same.opus");

    // Only the title changes, the audio stays: this output must be retagged.
    ASSERT_TRUE(runOk("metaflac", {"--remove-tag=TITLE", "--set-tag=TITLE=New", retitled}));
    // Other audio under the same tag.
    const QString replacement = makeClip(dir.path(), {"other.wav", 44100, 2, 1000, 2.0});
    // flac -f overwrites the source with other audio (1000 Hz) under the very same tags: this
    // output must be converted again.
    ASSERT_TRUE(runOk("flac", {"-s", "-f", "-T", "TITLE=Old", "-T", "ARTIST=Someone", replacement, "-o", newAudio}));

    const ToolResult result = sync({"--format", "opus", source, mirror});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(summaryOf(result), "converted 1, retagged 1, copied 0, removed 0, failed 0");
    EXPECT_EQ(streamTag(retitledOut, "title"), "New");
    EXPECT_EQ(streamTag(retitledOut, "artist"), "Someone");
    EXPECT_EQ(packetHash(retitledOut), packetsBefore) << "the retagged output was encoded again";
    // Decoded at 48000 Hz, the rate Opus decodes at.
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(newAudioOut), 2, 48000), 1000, 10);
    EXPECT_EQ(streamTag(newAudioOut, "title"), "Old");
    EXPECT_EQ(fileId(mirror + "/same.opus"), sameBefore);
    expectNoLeftovers(mirror);
}

TEST(CliSync, DeleteRemovesOnlyWhatTheMirrorMade)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("music"), mirror = dir.filePath("mirror");
    const QString gone = clipAt(source, "old/gone.wav", {"g.wav", 44100, 2, 440, 1.0});
    clipAt(source, "stays.wav", {"s.wav", 44100, 2, 440, 1.0});
    writeText(source + "/old/cover.jpg", "jpeg");
    ASSERT_EQ(sync({"--format", "flac", "--copy", "*.jpg", source, mirror}).exitCode, 0);
    // Files the user put into the mirror: no run made them, so --delete must leave them.
    writeText(mirror + "/my notes.txt", "the user's own");
    writeText(mirror + "/old/mine.flac", "the user's own");
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(QFile::remove(source + "/old/cover.jpg"));
    // A new source whose output's place a user's file has taken: that file stays, the source fails.
    clipAt(source, "taken.wav", {"t.wav", 44100, 2, 440, 1.0});
    writeText(mirror + "/taken.flac", "the user's own");

    const ToolResult result = sync({"--format", "flac", "--copy", "*.jpg", "--delete", source, mirror});
    EXPECT_EQ(result.exitCode, 1);
    // Removed 2 are gone.flac and old/cover.jpg, the outputs of the deleted sources; failed 1 is
    // taken.wav, and that failure gives exit code 1.
    EXPECT_EQ(summaryOf(result), "converted 0, retagged 0, copied 0, removed 2, failed 1");
    EXPECT_TRUE(result.err.contains("taken.flac is in the way")) << result.err.toStdString();
    EXPECT_EQ(outputsBelow(mirror), (QStringList{"my notes.txt", "old/mine.flac", "stays.flac", "taken.flac"}));
    EXPECT_EQ(readFile(mirror + "/taken.flac"), "the user's own");
    EXPECT_EQ(readFile(mirror + "/old/mine.flac"), "the user's own");
    expectNoLeftovers(mirror);
}

TEST(CliSync, ARunKilledMidFileIsFinishedByTheNext)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("music"), mirror = dir.filePath("mirror");
    // Five minutes of audio keep the run inside this file long after the wait below ends.
    clipAt(source, "a/long.wav", {"l.wav", 44100, 2, 440, 300.0});
    clipAt(source, "b/short.wav", {"s.wav", 44100, 2, 880, 1.0});
    QProcess process;
    process.start(tonveraCliPath(), {"sync", "--format", "mp3", "--jobs", "1", source, mirror});
    ASSERT_TRUE(process.waitForStarted());
    // Stopped once an output is being written into the work folder, then killed outright.
    const auto writing = [&] {
        // A part with bytes in it, in the work folder, shows an output being written.
        for (const QString& file : filesBelow(mirror))
            if (file.startsWith(WorkFolder) && file.contains(".part-") && QFileInfo(mirror + '/' + file).size() > 0)
                return true;
        return false;
    };
    // The wait also ends when the process exits, so a run that finished early fails the assertion
    // below rather than stalling for two minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writing() || process.state() == QProcess::NotRunning; }, 120000));
    ::kill(pid_t(process.processId()), SIGSTOP);
    // Checked after SIGSTOP, so the process cannot finish between this check and the kill.
    ASSERT_EQ(process.state(), QProcess::Running) << "the run ended before the long file was begun";
    ::kill(pid_t(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_FALSE(QFileInfo::exists(mirror + "/a/long.mp3"));

    // The next run must pick up the long file again, and the part left behind must be gone.
    const ToolResult result = sync({"--format", "mp3", source, mirror});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(outputsBelow(mirror), (QStringList{"a/long.mp3", "b/short.mp3"}));
    EXPECT_NEAR(probe(mirror + "/a/long.mp3").durationSec, 300.0, 0.2);
    EXPECT_NEAR(probe(mirror + "/b/short.mp3").durationSec, 1.0, 0.1);
    expectNoLeftovers(mirror);
    // A third run finds the mirror complete.
    EXPECT_EQ(summaryOf(sync({"--format", "mp3", source, mirror})), "converted 0, retagged 0, copied 0, removed 0, failed 0");
}

TEST(CliSync, ShardsRunAtOnceMakeTheMirrorOneRunMakes)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("music");
    for (int i = 0; i < 8; ++i)
        clipAt(source, QStringLiteral("f%1/sub %2/track %3.wav").arg(i % 3).arg(i % 2).arg(i), {"t.wav", 44100, 2, 300.0 + 100 * i, 0.5});
    for (int i = 0; i < 3; ++i)
        writeText(source + QStringLiteral("/f%1/cover.jpg").arg(i), "jpeg");
    const QStringList common = {"--format", "ogg", "--copy", "*.jpg", "--jobs", "1"};
    // Both shards are started before either is waited for, so they work on the same mirror at the
    // same time.
    const auto shardsAtOnce = [&](const QString& mirror, const QStringList& extra) {
        QProcess one, two;
        one.start(tonveraCliPath(), QStringList{"sync"} + common + extra + QStringList{"--shard", "0/2", source, mirror});
        two.start(tonveraCliPath(), QStringList{"sync"} + common + extra + QStringList{"--shard", "1/2", source, mirror});
        for (QProcess* p : {&one, &two}) {
            ASSERT_TRUE(p->waitForFinished(300000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
    };
    const QString sharded = dir.filePath("sharded"), single = dir.filePath("single");
    shardsAtOnce(sharded, {});
    ASSERT_EQ(sync(common + QStringList{source, single}).exitCode, 0);
    // The outputs are compared as decoded audio, alongside the same list of files, and the sharded
    // mirror must hold no leftovers.
    const auto expectSame = [&](int outputs) {
        EXPECT_EQ(outputsBelow(sharded), outputsBelow(single));
        EXPECT_EQ(outputsBelow(single).size(), outputs);
        for (const QString& output : outputsBelow(single)) {
            if (!output.endsWith(".ogg"))
                continue;
            EXPECT_EQ(decodeWithFfmpeg(sharded + '/' + output), decodeWithFfmpeg(single + '/' + output)) << output.toStdString();
        }
        expectNoLeftovers(sharded);
    };
    // Eight OGG outputs and three covers.
    expectSame(8 + 3);

    // Deletions: each shard removes only the outputs of its own sources.
    ASSERT_TRUE(QFile::remove(source + "/f0/sub 0/track 0.wav"));
    ASSERT_TRUE(QFile::remove(source + "/f1/sub 1/track 1.wav"));
    ASSERT_TRUE(QFile::remove(source + "/f0/cover.jpg"));
    shardsAtOnce(sharded, {"--delete"});
    ASSERT_EQ(sync(common + QStringList{"--delete", source, single}).exitCode, 0);
    // Two tracks and one cover fewer: 6 + 2.
    expectSame(6 + 2);
}

TEST(CliSync, WatchMirrorsASlowlyWrittenFileOnceWhenCompleteAndEndsOnTermination)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("music"), mirror = dir.filePath("mirror");
    clipAt(source, "first.wav", {"f.wav", 44100, 2, 440, 0.5});
    const QByteArray whole = readFile(makeClip(dir.path(), {"slow.wav", 44100, 2, 660, 3.0}));
    QProcess watcher;
    watcher.start(tonveraCliPath(), {"sync", "--format", "opus", "--watch", "--settle", "1", source, mirror});
    ASSERT_TRUE(watcher.waitForStarted());
    // The first file's output shows the watcher running before the new folder appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(mirror + "/first.opus"); }, 60000));

    // A new folder, and a file in it written in pieces over two seconds, each a little after the last.
    const QString slow = source + "/new folder/deeper/slow.wav";
    QDir().mkpath(QFileInfo(slow).path());
    QFile writer(slow);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    // The +1 keeps the pieces to at most five: 1000 bytes give pieces of 201 at 0, 201, 402, 603
    // and 804, the last one 196 bytes.
    const qsizetype piece = whole.size() / 5 + 1;
    for (qsizetype at = 0; at < whole.size(); at += piece) {
        writer.write(whole.mid(at, piece));
        writer.flush();
        // The 400 ms pauses are shorter than the one-second settle time, so the file never rests
        // long enough to be taken while it grows.
        QTest::qWait(400);
        // After each piece the output must still be absent.
        EXPECT_FALSE(QFileInfo::exists(mirror + "/new folder/deeper/slow.opus")) << "read before it was complete";
    }
    writer.close();
    const QString output = mirror + "/new folder/deeper/slow.opus";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(output); }, 60000));
    EXPECT_NEAR(probe(output).durationSec, 3.0, 0.05);
    EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(output), 2, 48000), 660, 10);

    ::kill(pid_t(watcher.processId()), SIGTERM);
    ASSERT_TRUE(watcher.waitForFinished(60000));
    EXPECT_EQ(watcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watcher.exitCode(), 0);
    const QByteArray err = watcher.readAllStandardError();
    // Exactly one conversion of the slow file, not one per piece.
    EXPECT_EQ(err.count("converted new folder/deeper/slow.opus"), 1) << err.toStdString();
    EXPECT_EQ(outputsBelow(mirror), (QStringList{"first.opus", "new folder/deeper/slow.opus"}));
    expectNoLeftovers(mirror);
}

TEST(CliSync, UsageErrors)
{
    QTemporaryDir dir;
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{dir.path(), dir.filePath("m")}, "--format is required"},
        {{"--format", "vox", dir.path(), dir.filePath("m")}, "--format takes"},
        {{"--format", "mp3", "--shard", "3/2", dir.path(), dir.filePath("m")}, "--shard takes K/N"},
        {{"--format", "mp3", "--shard", "2/2", dir.path(), dir.filePath("m")}, "--shard takes K/N"},
        {{"--format", "mp3", "--shard", "-1/2", dir.path(), dir.filePath("m")}, "--shard takes K/N"},
        {{"--format", "mp3", "--opus-bitrate", "999", dir.path(), dir.filePath("m")}, "--opus-bitrate takes 6 to 256"},
        {{"--format", "mp3", dir.path()}, "give SOURCE and MIRROR"},
    };
    // Every usage error ends in exit code 2, with a message naming the wrong option; a shard K/N
    // needs K from 0 to N-1, so 3/2, 2/2 and -1/2 are refused.
    for (const auto& c : cases) {
        const ToolResult result = sync(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    }
    // A mirror inside its source would mirror itself.
    const ToolResult inside = sync({"--format", "mp3", dir.path(), dir.filePath("mirror")});
    EXPECT_EQ(inside.exitCode, 1);
    EXPECT_TRUE(inside.err.contains("inside one another")) << inside.err.toStdString();
}
