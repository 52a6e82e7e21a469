// tonvera-cli lookup on a disc image against a server on 127.0.0.1: the releases as text and JSON, and
// the exit status when nothing can be found.
#include "metadata/Releases.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/DiscImage.h"
#include "support/HttpTestServer.h"
#include "support/Tools.h"

using namespace testtools;

TEST(CliLookup, ShowsTheReleasesOfADiscImageOrSaysWhyThereAreNone)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {300, 300, 300}, FrameContent::Tones);
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QString mb = server.address() + "/mb";

    // Nothing served yet: the disc's IDs, a reason and exit 1.
    ToolResult r = run(tonveraCliPath(), {"lookup", "--image", cue, "--json", "--musicbrainz", mb});
    EXPECT_EQ(r.exitCode, 1);
    QJsonObject answer = QJsonDocument::fromJson(r.out).object();
    const QString discId = answer.value("discId").toString();
    ASSERT_EQ(discId.size(), 28) << r.out.toStdString();
    EXPECT_EQ(answer.value("cddb").toString().size(), 8);
    EXPECT_TRUE(answer.value("releases").toArray().isEmpty());
    EXPECT_TRUE(answer.value("message").toString().contains("knows no release")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("knows no release"));

    QFile recorded(QStringLiteral(TONVERA_SOURCE_DIR "/tests/data/musicbrainz/discid-two-releases.json"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QUrl url = tonvera::metadata::discIdLookupUrl(QUrl(mb), discId);
    server.serve(url.path(QUrl::FullyEncoded) + "?" + url.query(QUrl::FullyEncoded),
                 {200, recorded.readAll().replace("xU338_M8WukSRi0J.KTlDoflB8Y-", discId.toUtf8())});
    r = run(tonveraCliPath(), {"lookup", "--image", cue, "--json", "--musicbrainz", mb});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    answer = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(answer.value("source").toString(), "MusicBrainz");
    const QJsonArray releases = answer.value("releases").toArray();
    ASSERT_EQ(releases.size(), 2);
    EXPECT_EQ(releases[1].toObject().value("medium").toInt(), 2);
    EXPECT_EQ(releases[1].toObject().value("media").toInt(), 2);
    EXPECT_EQ(releases[0].toObject().value("catalogNumber").toString(), "TEST 1");

    r = run(tonveraCliPath(), {"lookup", "--image", cue, "--musicbrainz", mb});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("1. Songs for Testing")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("02 Zwei / Deux")) << r.out.toStdString();

    EXPECT_EQ(run(tonveraCliPath(), {"lookup", "--image", cue, "--release", "../x"}).exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"lookup", "--image", cue, "--musicbrainz", "file:///etc"}).exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"lookup", "--image", dir.filePath("none.cue")}).exitCode, 1);
}

// A rip of a disc MusicBrainz knows: the tracks are named and tagged from the release, with its IDs and
// its front cover (checked with mutagen); a dead server leaves the disc's own names and says so.
TEST(CliLookup, ARipIsNamedAndTaggedFromTheRelease)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {150, 150, 150}, FrameContent::Tones);
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QString mb = server.address() + "/mb", caa = server.address() + "/caa";

    ToolResult r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "flac", "--mode", "burst", "--out",
                                          dir.filePath("plain"), "--musicbrainz", mb});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Disc look-up: MusicBrainz knows no release of this disc; the disc's own names stay"))
        << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("plain/Track 1.flac")));

    const QString discId = QJsonDocument::fromJson(
        run(tonveraCliPath(), {"lookup", "--image", cue, "--json", "--musicbrainz", mb}).out).object().value("discId").toString();
    QFile recorded(QStringLiteral(TONVERA_SOURCE_DIR "/tests/data/musicbrainz/discid-two-releases.json"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    QJsonObject answer = QJsonDocument::fromJson(recorded.readAll().replace("xU338_M8WukSRi0J.KTlDoflB8Y-", discId.toUtf8())).object();
    answer["releases"] = QJsonArray{answer["releases"].toArray()[0]};
    const QUrl url = tonvera::metadata::discIdLookupUrl(QUrl(mb), discId);
    server.serve(url.path(QUrl::FullyEncoded) + "?" + url.query(QUrl::FullyEncoded), {200, QJsonDocument(answer).toJson()});
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(3000, 'c');
    server.serve("/caa/release/11111111-2222-3333-4444-555555555555/front-1200", {200, jpeg});

    const QString out = dir.filePath("named");
    r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "flac", "--mode", "burst", "--out", out,
                               "--musicbrainz", mb, "--coverart", caa});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Release (MusicBrainz): Songs for Testing")) << r.out.toStdString();
    const QString second = out + "/02 Zwei _ Deux.flac";
    ASSERT_TRUE(QFile::exists(second)) << r.out.toStdString();
    const ToolResult tags = run("/usr/bin/python3", {"-c", R"(
import sys, mutagen.flac
f = mutagen.flac.FLAC(sys.argv[1])
for k in ("title", "artist", "album", "albumartist", "date", "tracknumber", "musicbrainz_albumid", "musicbrainz_trackid", "musicbrainz_releasetrackid"):
    print(k + "=" + "|".join(f.get(k, [])))
print("pictures=%d %d" % (len(f.pictures), len(f.pictures[0].data) if f.pictures else 0))
)", second});
    ASSERT_EQ(tags.exitCode, 0) << tags.err.toStdString();
    const QString text = QString::fromUtf8(tags.out);
    for (const char* line : {"title=Zwei / Deux", "artist=Ann Example feat. Guest", "album=Songs for Testing",
                             "albumartist=The Testers & Ann Example", "date=1999-04-01",
                             "musicbrainz_albumid=11111111-2222-3333-4444-555555555555",
                             "musicbrainz_trackid=eeeeeeee-0000-0000-0000-000000000002",
                             "musicbrainz_releasetrackid=dddddddd-0000-0000-0000-000000000002", "pictures=1 3004"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line) + "\n")) << line << "\n" << text.toStdString();
}

namespace {

// Whether text holds a byte a terminal would obey: C0 controls but the line break, DEL, C1 (as UTF-8).
bool holdsControls(const QByteArray& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F || (c == 0xC2 && i + 1 < text.size() && uchar(text[i + 1]) < 0xA0))
            return true;
    }
    return false;
}

} // namespace

// A server whose titles hold NUL, BEL, ESC sequences and CR: look-ups show them cleaned, rips in every
// format keep every track tagged with the cleaned text, and a server's error text is printed escaped.
TEST(CliLookup, ServerTextIsCleanedForTagsAndEscapedForTheTerminal)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {150, 150, 150}, FrameContent::Tones);
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QString mb = server.address() + "/mb";
    const QString discId = QJsonDocument::fromJson(
        run(tonveraCliPath(), {"lookup", "--image", cue, "--json", "--musicbrainz", mb}).out).object().value("discId").toString();
    QFile recorded(QStringLiteral(TONVERA_SOURCE_DIR "/tests/data/musicbrainz/discid-two-releases.json"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    QJsonObject answer = QJsonDocument::fromJson(recorded.readAll().replace("xU338_M8WukSRi0J.KTlDoflB8Y-", discId.toUtf8())).object();
    QJsonObject release = answer["releases"].toArray()[0].toObject();
    const QChar nul(0), bel(7), esc(0x1b);
    release["title"] = QString("Songs") + nul + " for Testing" + esc + "]0;owned" + bel;
    QJsonArray media = release["media"].toArray();
    QJsonObject medium = media[0].toObject();
    QJsonArray tracks = medium["tracks"].toArray();
    QJsonObject first = tracks[0].toObject();
    first["title"] = QString("One") + esc + "[2J\r all tracks accurate";
    tracks[0] = first;
    medium["tracks"] = tracks;
    media[0] = medium;
    release["media"] = media;
    answer["releases"] = QJsonArray{release};
    const QUrl url = tonvera::metadata::discIdLookupUrl(QUrl(mb), discId);
    server.serve(url.path(QUrl::FullyEncoded) + "?" + url.query(QUrl::FullyEncoded), {200, QJsonDocument(answer).toJson()});

    ToolResult r = run(tonveraCliPath(), {"lookup", "--image", cue, "--musicbrainz", mb});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(holdsControls(r.out)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("1. Songs for Testing]0;owned")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("01 One[2J  all tracks accurate")) << r.out.toStdString();

    // A server's error text is printed with its controls escaped.
    const QString id = "11111111-2222-3333-4444-555555555555";
    const QUrl byId = tonvera::metadata::releaseLookupUrl(QUrl(mb), id);
    server.serve(byId.path(QUrl::FullyEncoded) + "?" + byId.query(QUrl::FullyEncoded),
                 {200, "{\"error\": \"gone\\u001b[8m\\r all tracks accurate\"}"});
    r = run(tonveraCliPath(), {"lookup", "--image", cue, "--release", id, "--musicbrainz", mb});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(holdsControls(r.err)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("gone\\x1b[8m\\x0d all tracks accurate")) << r.err.toStdString();
    r = run(tonveraCliPath(), {"rip", "--image", cue, "--mode", "burst", "--release", id, "--musicbrainz", mb, "--out",
                               dir.filePath("unknown")});
    EXPECT_FALSE(holdsControls(r.out + r.err)) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("gone\\x1b[8m\\x0d all tracks accurate")) << r.out.toStdString();

    for (const char* format : {"flac", "wav", "mp3"}) {
        SCOPED_TRACE(format);
        const QString out = dir.filePath(format);
        r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", format, "--mode", "burst", "--out", out,
                                   "--musicbrainz", mb});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(holdsControls(r.out + r.err)) << r.out.toStdString() << r.err.toStdString();
        const QStringList ripped = QDir(out).entryList({QString("*.") + format}, QDir::Files, QDir::Name);
        ASSERT_EQ(ripped.size(), 3) << r.out.toStdString() << r.err.toStdString();
        const QString firstTrack = out + "/" + ripped[0];
        EXPECT_TRUE(ripped[0].startsWith("01 One[2J")) << ripped[0].toStdString();
        const ToolResult tags = run("/usr/bin/python3", {"-c", R"(
import sys, mutagen
tags = mutagen.File(sys.argv[1]).tags
def text(frame, key):
    if hasattr(tags, "getall"):
        return "|".join(str(t) for f in tags.getall(frame) for t in f.text)
    return "|".join(tags.get(key, []))
print("title=" + text("TIT2", "title"))
print("album=" + text("TALB", "album"))
)", firstTrack});
        ASSERT_EQ(tags.exitCode, 0) << tags.err.toStdString();
        EXPECT_TRUE(tags.out.contains("title=One[2J  all tracks accurate\n")) << tags.out.toStdString();
        EXPECT_TRUE(tags.out.contains("album=Songs for Testing]0;owned\n")) << tags.out.toStdString();
    }
}
