// Tags survive conversion: an MP3 with every field and a cover converted to Ogg, WMA, WAV, FLAC, Opus and
// M4A, and each of those back to MP3, checked by mutagen; VOX takes none; CD rips get track number and total.
#include "TagTestSupport.h"
#include "components/audioinfo/TagFile.h"
#include "convert/ConversionJob.h"
#include "convert/Modes.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testtools;
using namespace tagtest;
using namespace tonvera::convert;

namespace {

QString convert(const QString& modeCode, const QString& source, const QString& folder)
{
    const auto* mode = std::find_if(tonvera::modes::FileModes.begin(), tonvera::modes::FileModes.end(),
                                    [&](const tonvera::modes::FileMode& m) { return modeCode == m.code; });
    EXPECT_NE(mode, tonvera::modes::FileModes.end()) << modeCode.toStdString();
    OutputNamer namer(folder);
    ConversionObserver quiet;
    const FileOutcome outcome = convertFile(*mode, passSetup(*mode), source, QFileInfo(source).fileName(), namer, quiet);
    EXPECT_EQ(outcome.status, FileOutcome::Converted) << outcome.reason.toStdString();
    return outcome.output;
}

void expectSourceTags(const QString& path, bool withTrackTotal, bool withUrl = true)
{
    SCOPED_TRACE(path.toStdString());
    const QJsonObject m = mutagenTags(path);
    EXPECT_EQ(m["title"].toString(), sourceTitle);
    EXPECT_EQ(m["artist"].toString(), sourceArtist);
    EXPECT_EQ(m["album"].toString(), sourceAlbum);
    EXPECT_EQ(m["genre"].toString(), "Rock");
    EXPECT_EQ(m["year"].toString(), "2024");
    EXPECT_EQ(m["track"].toString(), withTrackTotal ? "3/12" : "3");
    EXPECT_EQ(m["comment"].toString(), sourceComment);
    EXPECT_EQ(m["composer"].toString(), "Composer");
    EXPECT_EQ(m["copyright"].toString(), "2024 Someone");
    EXPECT_EQ(m["url"].toString(), withUrl ? "https://example.org/x" : "");
    EXPECT_EQ(m["encodedby"].toString(), "Encoder");
    EXPECT_EQ(m["cover_sha1"].toString().toLatin1(), sha1Hex(coverJpeg()));
}

} // namespace

TEST(TagCarrying, EveryFieldAndTheCoverSurviveEveryTargetAndBack)
{
    QTemporaryDir dir;
    const QString source = makeTaggedMp3(dir.path(), "song.mp3");
    expectSourceTags(source, true);
    const std::pair<const char*, const char*> there[] = {
        {"MP3TOOGG", "OGGTOMP3"}, {"MP3TOWMA", "WMATOMP3"}, {"MP3TOWAV", "WAVTOMP3"},
        {"MP3TOFLAC", "FLACTOMP3"}, {"MP3TOOPUS", "OPUSTOMP3"}, {"MP3TOM4A", "M4ATOMP3"}};
    for (const auto& [out, back] : there) {
        SCOPED_TRACE(out);
        const QString folder = dir.filePath(out);
        QDir().mkpath(folder);
        const QString converted = convert(out, source, folder);
        // ID3v2 and MP4 write "3/12"; Vorbis comments keep the total apart (TRACKTOTAL), ASF has none;
        // MP4 has no field for a URL.
        const QString code = out;
        const bool xiph = code == "MP3TOOGG" || code == "MP3TOFLAC" || code == "MP3TOOPUS";
        const bool mp4 = code == "MP3TOM4A";
        expectSourceTags(converted, code == "MP3TOWAV" || mp4, !mp4);
        if (xiph) {
            EXPECT_EQ(mutagenTags(converted)["tracktotal"].toString(), "12");
        }
        if (QString(out) == "MP3TOWAV") {
            EXPECT_EQ(mutagenTags(converted)["riff_info"].toObject()["INAM"].toString(), sourceTitle);
        }
        EXPECT_NEAR(probe(converted).durationSec, 1.5, 0.1);

        const QString folderBack = dir.filePath(QString(back));
        QDir().mkpath(folderBack);
        expectSourceTags(convert(back, converted, folderBack), code != "MP3TOWMA", !mp4);
    }
}

TEST(TagCarrying, VoxTakesNoTagAndUntaggedSourcesGiveUntaggedOutputs)
{
    QTemporaryDir dir;
    const QString vox = convert("MP3TOVOX", makeTaggedMp3(dir.path(), "song.mp3"), dir.path());
    EXPECT_TRUE(vox.endsWith(".vox"));
    const QString plain = makeClip(dir.path(), {"plain.wav"});
    const QString mp3 = convert("WAVTOMP3", plain, dir.path());
    tonvera::audioinfo::TagSet tags;
    ASSERT_TRUE(tonvera::audioinfo::TagFile().read(mp3, tags));
    EXPECT_TRUE(tags.isEmpty());
}

TEST(TagCarrying, RippedTracksGetTheirNumberTotalAndCdText)
{
    QTemporaryDir dir;
    for (const QString name : {"Track 2.wav", "Track 2.mp3"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = makeClip(dir.path(), {name});
        const QByteArray audio = audioChecksum(path);
        QString why;
        ASSERT_TRUE(tonvera::audioinfo::writeRipTags(path, {2, 11, "Sëcond", "Perfórmer", "Disc", {}}, &why))
            << why.toStdString();
        const QJsonObject m = mutagenTags(path);
        EXPECT_EQ(m["track"].toString(), "2/11");
        EXPECT_EQ(m["title"].toString(), "Sëcond");
        EXPECT_EQ(m["artist"].toString(), "Perfórmer");
        EXPECT_EQ(m["album"].toString(), "Disc");
        EXPECT_EQ(audioChecksum(path), audio);
    }
    QString why;
    EXPECT_FALSE(tonvera::audioinfo::writeRipTags(dir.filePath("missing.wav"), {1, 1, {}, {}, {}, {}}, &why));
    EXPECT_FALSE(why.isEmpty());
}

// A source's tag is text from outside: its control characters are dropped on the way into the output's
// tag (a comment keeps its line breaks), whose audio is kept.
TEST(TagCarrying, ControlCharactersOfTheSourceTagAreDropped)
{
    QTemporaryDir dir;
    const QString source = makeClip(dir.path(), {"controls.flac"});
    tonvera::audioinfo::TagSet tags;
    tags.title = QString("Song") + QChar(0x1b) + "]0;owned" + QChar(7) + " One";
    tags.artist = QString("Art") + QChar(0x9b) + "ist";
    tags.comment = QString("line one\nline") + QChar(0x1b) + " two";
    tonvera::audioinfo::TagFile tagFile;
    ASSERT_TRUE(tagFile.write(source, tags)) << tagFile.errorString().toStdString();
    for (const char* mode : {"FLACTOMP3", "FLACTOWAV", "FLACTOOGG", "FLACTOM4A"}) {
        SCOPED_TRACE(mode);
        const QString folder = dir.filePath(mode);
        QDir().mkpath(folder);
        const QString converted = convert(mode, source, folder);
        tonvera::audioinfo::TagSet carried;
        ASSERT_TRUE(tagFile.read(converted, carried)) << tagFile.errorString().toStdString();
        EXPECT_EQ(carried.title, "Song]0;owned One");
        EXPECT_EQ(carried.artist, "Artist");
        EXPECT_EQ(carried.comment, "line one\nline two");
    }
}
