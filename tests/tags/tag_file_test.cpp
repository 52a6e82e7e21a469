// TagFile: every field and the cover written and read back by ourselves and by mutagen, in every format
// with tags; a second save changes no byte; the audio is untouched; a write that cannot be done leaves
// the file byte-identical (read-only, full disk, not audio, missing, VOX).
#include "TagTestSupport.h"
#include "components/audioinfo/TagFile.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace testtools;
using namespace tagtest;
using tonvera::audioinfo::Picture;
using tonvera::audioinfo::TagFile;
using tonvera::audioinfo::TagSet;
using tonvera::audioinfo::WriteMode;

namespace {

TagSet fullSet()
{
    TagSet t;
    t.title = "Tïtle – ünïcode ☃";
    t.artist = "Ärtist";
    t.album = "Albüm";
    t.genre = "Rock";
    t.year = "2024";
    t.track = 3;
    t.trackTotal = 12;
    t.disc = 1;
    t.discTotal = 2;
    t.comment = "Cömment";
    t.composer = "Compöser";
    t.copyright = "2024 Someone";
    t.url = "https://example.org/x";
    t.encodedBy = "Tonvera";
    t.cover = Picture{coverJpeg(), "image/jpeg", ""};
    return t;
}

} // namespace

TEST(TagFile, EveryFieldRoundTripsInEveryFormatAndMutagenAgrees)
{
    QTemporaryDir dir;
    const TagSet set = fullSet();
    for (const QString name : {"t.mp3", "t.wav", "t.ogg", "t.wma"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = makeClip(dir.path(), {name});
        const QByteArray audio = audioChecksum(path);
        TagFile file;
        ASSERT_TRUE(file.write(path, set)) << file.errorString().toStdString();

        TagSet back;
        ASSERT_TRUE(file.read(path, back));
        TagSet expected = set;
        if (name == "t.wma")
            expected.trackTotal = 0;  // ASF has no track total
        EXPECT_EQ(back.title, expected.title);
        EXPECT_EQ(back.artist, expected.artist);
        EXPECT_EQ(back.year, expected.year);
        EXPECT_EQ(back.track, expected.track);
        EXPECT_EQ(back.trackTotal, expected.trackTotal);
        EXPECT_EQ(back.disc, expected.disc);
        EXPECT_EQ(back.discTotal, expected.discTotal);
        EXPECT_EQ(back.url, expected.url);
        EXPECT_EQ(back.cover.data, expected.cover.data);
        EXPECT_EQ(back, expected);

        const QJsonObject m = mutagenTags(path);
        EXPECT_EQ(m["title"].toString(), set.title);
        EXPECT_EQ(m["artist"].toString(), set.artist);
        EXPECT_EQ(m["album"].toString(), set.album);
        EXPECT_EQ(m["genre"].toString(), "Rock");
        EXPECT_EQ(m["year"].toString(), "2024");
        EXPECT_TRUE(m["track"].toString().startsWith("3")) << m["track"].toString().toStdString();
        EXPECT_EQ(m["comment"].toString(), set.comment);
        EXPECT_EQ(m["composer"].toString(), set.composer);
        EXPECT_EQ(m["copyright"].toString(), set.copyright);
        EXPECT_EQ(m["url"].toString(), set.url);
        EXPECT_EQ(m["encodedby"].toString(), set.encodedBy);
        EXPECT_EQ(m["cover_sha1"].toString().toLatin1(), sha1Hex(set.cover.data));
        EXPECT_EQ(m["cover_mime"].toString(), "image/jpeg");
        if (name == "t.mp3" || name == "t.wav") {
            EXPECT_EQ(m["id3_version"].toString(), "2.3.0");
            EXPECT_EQ(m["track"].toString(), "3/12");
        }
        if (name == "t.ogg") {
            EXPECT_EQ(m["disc"].toString(), "1");
            EXPECT_EQ(m["disctotal"].toString(), "2");
        } else {
            EXPECT_EQ(m["disc"].toString(), "1/2");
        }
        if (name == "t.wav") {
            const QJsonObject info = m["riff_info"].toObject();
            EXPECT_EQ(info["INAM"].toString(), set.title);
            EXPECT_EQ(info["IART"].toString(), set.artist);
            EXPECT_EQ(info["IPRD"].toString(), set.album);
            EXPECT_EQ(info["IGNR"].toString(), "Rock");
            EXPECT_EQ(info["ICRD"].toString(), "2024");
            EXPECT_EQ(info["IPRT"].toString(), "3");
        }

        // The audio is untouched, a second save changes no byte and keeps the file's identity.
        EXPECT_EQ(audioChecksum(path), audio);
        const QByteArray bytes = readFile(path);
        struct stat before {};
        ::stat(QFile::encodeName(path).constData(), &before);
        ASSERT_TRUE(file.write(path, back));
        EXPECT_EQ(readFile(path), bytes);
        struct stat after {};
        ::stat(QFile::encodeName(path).constData(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged tag is not written at all";

        // Emptied fields and the cover are removed; the audio still is untouched.
        TagSet fewer = back;
        fewer.composer.clear();
        fewer.genre.clear();
        fewer.cover = {};
        ASSERT_TRUE(file.write(path, fewer));
        TagSet again;
        ASSERT_TRUE(file.read(path, again));
        EXPECT_TRUE(again.composer.isEmpty());
        EXPECT_TRUE(again.genre.isEmpty());
        EXPECT_TRUE(again.cover.isNull());
        EXPECT_EQ(again.title, set.title);
        EXPECT_FALSE(mutagenTags(path).contains("cover_sha1"));
        EXPECT_EQ(audioChecksum(path), audio);
    }
}

TEST(TagFile, ReplacingKeepsPermissionsAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = makeClip(dir.path(), {"p.mp3"});
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    TagFile file;
    TagSet set;
    set.title = "Perms";
    ASSERT_TRUE(file.write(path, set)) << file.errorString().toStdString();
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"p.mp3"});

    // Through a symbolic link: the file it leads to gets the tag, the link stays a link.
    const QString link = dir.filePath("link.mp3");
    ASSERT_TRUE(QFile::link(path, link));
    set.title = "Through the link";
    ASSERT_TRUE(file.write(link, set)) << file.errorString().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(mutagenTags(path)["title"].toString(), "Through the link");
}

// A tag that fits in the old one's padding (a mutagen-made tag with a cover, and an ID3v1 tag at the end) is
// rewritten where it lies: same file, same size, the bytes between the tags never written.
TEST(TagFile, AFittingMp3TagIsRewrittenWhereItLies)
{
    QTemporaryDir dir;
    const QString wav = makeClip(dir.path(), {"v1.wav"});
    const QString plain = dir.filePath("plain.mp3");
    ASSERT_TRUE(runOk("lame", {"--quiet", "--id3v1-only", "--tt", "Old", wav, plain}));
    const QString path = makeTaggedMp3(dir.path(), "fits.mp3");
    writeFile(path, readFile(path) + readFile(plain).right(128));  // mutagen's tag, then lame's ID3v1 tag
    const QByteArray before = readFile(path);
    const int tagEnd = 10 + ((before[6] & 0x7f) << 21 | (before[7] & 0x7f) << 14 | (before[8] & 0x7f) << 7
                             | (before[9] & 0x7f));
    struct stat was {};
    ::stat(QFile::encodeName(path).constData(), &was);

    TagFile file;
    TagSet set;
    ASSERT_TRUE(file.read(path, set));
    set.title = "Nëw title";
    set.genre = "Jazz";
    set.composer = "Somebody";
    ASSERT_TRUE(file.write(path, set)) << file.errorString().toStdString();

    const QByteArray after = readFile(path);
    struct stat is {};
    ::stat(QFile::encodeName(path).constData(), &is);
    EXPECT_EQ(is.st_ino, was.st_ino);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.mid(tagEnd, after.size() - tagEnd - 128), before.mid(tagEnd, before.size() - tagEnd - 128));
    EXPECT_TRUE(after.right(128).startsWith("TAG"));
    EXPECT_TRUE(after.right(128).contains("N\xebw title")) << "the ID3v1 tag is kept in step (Latin-1)";
    TagSet back;
    ASSERT_TRUE(file.read(path, back));
    EXPECT_EQ(back, set);
    const QJsonObject m = mutagenTags(path);
    EXPECT_EQ(m["title"].toString(), set.title);
    EXPECT_EQ(m["genre"].toString(), "Jazz");
    EXPECT_EQ(m["composer"].toString(), "Somebody");
    EXPECT_EQ(m["cover_sha1"].toString().toLatin1(), sha1Hex(coverJpeg()));
    EXPECT_EQ(m["id3_version"].toString(), "2.3.0");

    // A second save of the same tag writes nothing; a cover too large for the room goes the safe way.
    ASSERT_TRUE(file.write(path, back));
    EXPECT_EQ(readFile(path), after);
    set.cover.data = coverJpeg().repeated(40);
    ASSERT_TRUE(file.write(path, set)) << file.errorString().toStdString();
    ::stat(QFile::encodeName(path).constData(), &is);
    EXPECT_NE(is.st_ino, was.st_ino);
    EXPECT_EQ(mutagenTags(path)["cover_sha1"].toString().toLatin1(), sha1Hex(set.cover.data));
}

// The same in-place write cut short: a file size limit a few bytes into the tag stops the write part way
// (EFBIG), and the bytes already written are put back.
TEST(TagFile, AFittingTagWriteCutShortIsUndone)
{
    QTemporaryDir dir;
    const QString path = makeTaggedMp3(dir.path(), "cut.mp3");
    const QByteArray before = readFile(path);
    TagFile file;
    TagSet set;
    ASSERT_TRUE(file.read(path, set));
    set.title = "A new title that moves every frame after it";

    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool wrote = file.write(path, set);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote);
    EXPECT_TRUE(file.errorString().contains("could not be written")) << file.errorString().toStdString();
    EXPECT_EQ(readFile(path), before);
}

TEST(TagFile, FailedWritesLeaveTheFileByteIdentical)
{
    QTemporaryDir dir;
    TagSet set;
    set.title = "Never written";
    TagFile file;

    const QString readOnly = makeClip(dir.path(), {"ro.mp3"});
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    const QString notAudio = dir.filePath("text.mp3");
    writeFile(notAudio, QByteArray("this is not an MP3 file\n").repeated(200));
    const QString vox = makeClip(dir.path(), {"v.vox"});
    const QString truncatedWav = dir.filePath("cut.wav");
    writeFile(truncatedWav, readFile(makeClip(dir.path(), {"whole.wav"})).left(30));

    const std::pair<QString, const char*> cases[] = {
        {readOnly, "read-only"},
        {notAudio, "not an MPEG audio file"},
        {vox, "VOX files hold no tags"},
        {truncatedWav, "not a readable audio file"},
        {dir.filePath("missing.mp3"), "no such file"},
        {"Enter Audio File", "no such file"},
        {dir.path(), "not a file"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = readFile(path);
        EXPECT_FALSE(file.write(path, set));
        EXPECT_TRUE(file.errorString().contains(why)) << file.errorString().toStdString();
        EXPECT_EQ(readFile(path), before);
    }
    TagSet none;
    EXPECT_TRUE(file.read(vox, none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(file.read(notAudio, none));
}

// A filesystem too small for the new file: a 1 MiB tmpfs where the test may mount one (root), otherwise
// a file size limit that the new file would cross.
TEST(TagFile, FullDiskLeavesTheFileWhole)
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath("small");
    QDir().mkpath(mountPoint);
    const bool mounted = ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") == 0;
    const QString folder = mounted ? mountPoint : dir.path();
    // About 600 KiB of audio: there is no room for a second copy on the 1 MiB filesystem.
    const QString source = makeClip(dir.path(), {"big.wav", 44100, 2, 440, 3.5});
    const QString path = folder + "/big.wav";
    ASSERT_TRUE(QFile::copy(source, path));
    const QByteArray before = readFile(path);

    TagSet set = fullSet();
    TagFile file;
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (!mounted) {
        rlimit limit = old;
        limit.rlim_cur = rlim_t(before.size());
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const bool wrote = file.write(path, set);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote);
    EXPECT_FALSE(file.errorString().isEmpty());
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"big.wav"})
        << "the unfinished new file is removed";
    if (mounted)
        ::umount(QFile::encodeName(mountPoint).constData());
    else
        GTEST_LOG_(INFO) << "no tmpfs could be mounted; a file size limit stood in for the full disk";
}

TEST(TagFile, OlderTagsAreReadAndRewrittenAsId3v23)
{
    QTemporaryDir dir;
    const QString source = makeClip(dir.path(), {"v1.wav"});
    const QString v1 = dir.filePath("v1.mp3");
    ASSERT_TRUE(runOk("lame", {"--quiet", "--id3v1-only", "--tt", "Old Title", "--ta", "Old Artist", "--tg", "Jazz",
                               source, v1}));
    TagFile file;
    TagSet tags;
    ASSERT_TRUE(file.read(v1, tags));
    EXPECT_EQ(tags.title, "Old Title");
    EXPECT_EQ(tags.genre, "Jazz");
    tags.album = "New Album";
    ASSERT_TRUE(file.write(v1, tags));
    const QJsonObject m = mutagenTags(v1);
    EXPECT_EQ(m["title"].toString(), "Old Title");
    EXPECT_EQ(m["album"].toString(), "New Album");
    EXPECT_EQ(m["id3_version"].toString(), "2.3.0");
    // The ID3v1 tag at the end is kept in step.
    const QByteArray bytes = readFile(v1);
    EXPECT_EQ(bytes.right(128).left(3), "TAG");
    EXPECT_TRUE(bytes.right(128).contains("New Album"));
}

TEST(TagFile, FreshOutputIsTaggedWhereItLies)
{
    QTemporaryDir dir;
    const QString path = makeClip(dir.path(), {"fresh.ogg"});
    TagFile file;
    ASSERT_TRUE(file.write(path, fullSet(), WriteMode::Fresh)) << file.errorString().toStdString();
    TagSet back;
    ASSERT_TRUE(file.read(path, back));
    EXPECT_EQ(back, fullSet());
    EXPECT_NEAR(probe(path).durationSec, 1.5, 0.05);
}

// A NUL ends a text in every tag format (in ID3v2 it separates values): a tag holding one is refused
// before anything is written, with that reason, and the audio is said to be whole. Other control
// characters are written as they are; tagText() drops them from text that comes from outside.
TEST(TagFile, ANulIsRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    for (const char* name : {"n.mp3", "n.wav", "n.flac", "n.ogg", "n.opus", "n.m4a", "n.wma"}) {
        for (const WriteMode mode : {WriteMode::Replace, WriteMode::Fresh}) {
            SCOPED_TRACE(std::string(name) + (mode == WriteMode::Fresh ? " fresh" : " replace"));
            const QString path = makeClip(dir.path(), {name});
            const QByteArray before = readFile(path);
            TagSet set;
            set.title = "Song";
            set.album = QString("Al") + QChar(0) + "bum";
            TagFile file;
            EXPECT_FALSE(file.write(path, set, mode));
            EXPECT_EQ(file.errorString(), "its album holds a NUL character, which a tag cannot hold");
            EXPECT_TRUE(file.audioIntact());
            EXPECT_EQ(readFile(path), before);
            QFile::remove(path);
        }
    }
}

TEST(TagFile, TextFromOutsideLosesItsControlCharacters)
{
    using tonvera::audioinfo::tagText;
    using tonvera::audioinfo::TextLines;
    const QChar nul(0), bel(7), esc(0x1b), del(0x7f), csi(0x9b);
    EXPECT_EQ(tagText(QString("A") + nul + "B" + bel + "C" + esc + "[2J" + del + csi + "D"), "ABC[2JD");
    EXPECT_EQ(tagText("one\ttwo\r\nthree"), "one two  three");
    EXPECT_EQ(tagText("one\ttwo\r\nthree", TextLines::Several), "one\ttwo\r\nthree");
    EXPECT_EQ(tagText("Tïtle – ünïcode ☃"), "Tïtle – ünïcode ☃");
}
