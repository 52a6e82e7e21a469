// AudioInformation: playing time in every format, tags written and read back by ourselves and by
// independent readers (ffprobe, mid3v2), the genre table, and LengthText.
#include "components/audioinfo/AudioInformation.h"
#include "components/audioinfo/LengthText.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testtools;
using tonvera::AudioInformation;
using tonvera::lengthText;

namespace {

// The SHA-1 of the whole file shows whether a later writeTag changed any byte.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// The tags ffprobe finds in the container or the audio stream (Vorbis comments), keys lower-cased.
QJsonObject ffprobeTags(const QString& path)
{
    // ffprobe prints JSON with both the container section and the stream section, since Vorbis
    // comments sit on the audio stream.
    const ToolResult r = run("ffprobe", {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    const QJsonObject root = QJsonDocument::fromJson(r.out).object();
    QJsonObject tags;
    // Stream tags come second, so on an equal lower-cased key they replace the container's value.
    // Lower-casing lets "TITLE" and "title" meet under one key.
    for (const QJsonObject& raw : {root["format"].toObject()["tags"].toObject(),
                                   root["streams"].toArray().at(0).toObject()["tags"].toObject()})
        for (auto it = raw.begin(); it != raw.end(); ++it)
            tags[it.key().toLower()] = it.value();
    return tags;
}

} // namespace

TEST(AudioInformation, DurationOfEveryFormat)
{
    QTemporaryDir dir;
    for (const QString name : {"a.wav", "a.mp3", "a.ogg", "a.wma", "a.vox"}) {
        SCOPED_TRACE(name.toStdString());
        // Each clip runs 2.5 s, and the playing time must come within 60 ms of 2500.
        const QString path = makeClip(dir.path(), {name, 44100, 2, 440, 2.5});
        AudioInformation info;
        ASSERT_TRUE(info.load(path));
        EXPECT_NEAR(double(info.durationMs()), 2500, 60);
    }
    AudioInformation info;
    // A file that cannot be loaded reports a playing time of 0.
    EXPECT_FALSE(info.load(dir.filePath("missing.mp3")));
    EXPECT_EQ(info.durationMs(), 0);
}

TEST(AudioInformation, TagsRoundTripAndIndependentReadersAgree)
{
    QTemporaryDir dir;
    // These four formats take tags; VOX does not, as a later test shows.
    for (const QString name : {"t.mp3", "t.wav", "t.ogg", "t.wma"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = makeClip(dir.path(), {name});
        AudioInformation writer;
        writer.setTitle("Tïtle – one");
        writer.setArtist("Ärtist");
        writer.setAlbum("Album");
        // The genre is stored as a table index; ffprobe sees 17 as the name "Rock".
        writer.setGenre(17);
        writer.setCopyright("2026 Someone");
        writer.setComment("A comment");
        writer.setComposer("Composer");
        writer.setUrl("https://example.org/x");
        writer.setEncodedBy("Tonvera");
        ASSERT_TRUE(writer.writeTag(path)) << writer.errorString().toStdString();

        AudioInformation reader;
        ASSERT_TRUE(reader.load(path));
        EXPECT_EQ(reader.title(), "Tïtle – one");
        EXPECT_EQ(reader.artist(), "Ärtist");
        EXPECT_EQ(reader.album(), "Album");
        EXPECT_EQ(reader.genre(), 17);
        EXPECT_EQ(reader.copyright(), "2026 Someone");
        EXPECT_EQ(reader.comment(), "A comment");
        EXPECT_EQ(reader.composer(), "Composer");
        EXPECT_EQ(reader.url(), "https://example.org/x");
        EXPECT_EQ(reader.encodedBy(), "Tonvera");
        // The default clip, built from a name alone, lasts 1.5 s; it is also checked later as
        // 44100 Hz stereo at 440 Hz.
        EXPECT_NEAR(double(reader.durationMs()), 1500, 60);

        // A second save of the same values changes nothing.
        const QByteArray before = fileHash(path);
        ASSERT_TRUE(reader.writeTag(path));
        EXPECT_EQ(fileHash(path), before);

        const QJsonObject tags = ffprobeTags(path);
        EXPECT_EQ(tags["title"].toString(), "Tïtle – one");
        EXPECT_EQ(tags["artist"].toString(), "Ärtist");
        EXPECT_EQ(tags["album"].toString(), "Album");
        EXPECT_EQ(tags["genre"].toString(), "Rock");

        // Clearing a field removes it; the audio is untouched.
        reader.setComposer("");
        // Setting an empty string or genre -1 removes the field instead of storing an empty one.
        reader.setGenre(-1);
        ASSERT_TRUE(reader.writeTag(path));
        AudioInformation again;
        ASSERT_TRUE(again.load(path));
        EXPECT_TRUE(again.composer().isEmpty());
        EXPECT_EQ(again.genre(), -1);
        EXPECT_EQ(again.title(), "Tïtle – one");
        // After three tag writes the audio still decodes to the 440 Hz tone.
        EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(path), 2, 44100), 440, 10);
    }
}

TEST(AudioInformation, Mp3TagIsId3v2ForMid3v2)
{
    QTemporaryDir dir;
    const QString path = makeClip(dir.path(), {"m.mp3"});
    AudioInformation info;
    info.setTitle("Song");
    info.setArtist("Band");
    info.setUrl("https://example.org");
    info.setGenre(0);
    ASSERT_TRUE(info.writeTag(path));
    // mid3v2 lists frames as ID=value; genre 0 must appear as "Blues" in TCON. The URL is matched
    // only as text because its frame ID is not checked.
    const ToolResult r = run("mid3v2", {"--list", path});
    EXPECT_TRUE(r.out.contains("TIT2=Song")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("TPE1=Band"));
    EXPECT_TRUE(r.out.contains("TCON=Blues"));
    EXPECT_TRUE(r.out.contains("https://example.org"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must begin with the "ID3" marker followed by major version 3.
    EXPECT_EQ(f.read(4), QByteArray("ID3\x03", 4)) << "ID3v2.3 at the start";
}

TEST(AudioInformation, GenreTableAndUntaggableFiles)
{
    // The table runs from 0 to 147; 148 and -1 both give an empty name.
    EXPECT_EQ(AudioInformation::genreName(0), "Blues");
    EXPECT_EQ(AudioInformation::genreName(17), "Rock");
    EXPECT_EQ(AudioInformation::genreName(147), "Synthpop");
    EXPECT_TRUE(AudioInformation::genreName(148).isEmpty());
    EXPECT_TRUE(AudioInformation::genreName(-1).isEmpty());

    QTemporaryDir dir;
    AudioInformation info;
    info.setTitle("x");
    // VOX has no place for a tag, so writeTag fails, as it does for a missing file, and leaves an
    // error text.
    EXPECT_FALSE(info.writeTag(makeClip(dir.path(), {"v.vox"})));
    EXPECT_FALSE(info.writeTag(dir.filePath("missing.mp3")));
    EXPECT_FALSE(info.errorString().isEmpty());
    // The VOX clip made for the failed writeTag is still there, and its playing time must come
    // within 5 ms.
    ASSERT_TRUE(info.load(dir.filePath("v.vox")));  // no tag, but a playing time
    EXPECT_TRUE(info.title().isEmpty());
    EXPECT_NEAR(double(info.durationMs()), 1500, 5);
}

TEST(LengthText, WholeSecondsRoundedHalfToEvenThenSplit)
{
    // Milliseconds are rounded to whole seconds with halves going to the even second, then split
    // into minutes and seconds with no cap on minutes. So 2500 gives 2 s, 3500 gives 4 s, 59600
    // gives "01:00" and 4000000 gives 4000 s, which is "66:40".
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00 Min"},        {59000, "00:59 Min"},    {185000, "03:05 Min"},
        {3600000, "60:00 Min"},  {4000000, "66:40 Min"},  {59600, "01:00 Min"},
        {2500, "00:02 Min"},     {3500, "00:04 Min"},     {61499, "01:01 Min"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(lengthText(ms), QString(text)) << ms;
}

TEST(AudioInformation, OlderTagsAreReadAndCarriedIntoId3v2)
{
    QTemporaryDir dir;
    const QString v1 = dir.filePath("v1.mp3");
    const QString source = makeClip(dir.path(), {"v1.wav"});
    // One MP3 carries only an ID3v1 tag, written by lame. One WAV carries title and artist written
    // by ffmpeg.
    ASSERT_TRUE(runOk("lame", {"--quiet", "--id3v1-only", "--tt", "Old Title", "--ta", "Old Artist", source, v1}));
    const QString info = dir.filePath("info.wav");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", source, "-metadata", "title=Riff Title", "-metadata",
                                 "artist=Riff Artist", info}));
    for (const auto& [path, title, artist] : {std::tuple{v1, "Old Title", "Old Artist"},
                                              std::tuple{info, "Riff Title", "Riff Artist"}}) {
        SCOPED_TRACE(path.toStdString());
        AudioInformation tag;
        ASSERT_TRUE(tag.load(path));
        EXPECT_EQ(tag.title(), title);
        EXPECT_EQ(tag.artist(), artist);
        tag.setAlbum("New Album");
        // Adding an album and saving must keep the title read from the older tag.
        ASSERT_TRUE(tag.writeTag(path));
        AudioInformation back;
        ASSERT_TRUE(back.load(path));
        EXPECT_EQ(back.title(), title);
        EXPECT_EQ(back.album(), "New Album");
        // mutagen (Debian's python3-mutagen) finds both fields in the ID3v2 tag (of the file, or of the WAV's "id3 " chunk).
        const ToolResult id3 = run("/usr/bin/python3", {"-c", "import mutagen, sys; t = mutagen.File(sys.argv[1]).tags; "
                                                     "print(t['TIT2'].text[0] + '|' + t['TALB'].text[0])", path});
        // Output is trimmed to drop the newline from print; stderr is shown if mutagen fails.
        EXPECT_EQ(id3.out.trimmed(), QByteArray(title) + "|New Album") << id3.err.toStdString();
    }
}
