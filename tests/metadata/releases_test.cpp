// Disc look-ups' answers from MusicBrainz's JSON web service: the releases that hold the disc, with the
// medium that holds it, the credits as printed and the IDs a rip tags with; malformed answers say why.
#include "metadata/Releases.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tonvera::metadata;

namespace {
// The disc ID that every parse here looks for. In the fixture, the second release holds it on its
// second medium, so parseReleaseAnswer with this ID picks medium 2.
const QString DiscId = QStringLiteral("xU338_M8WukSRi0J.KTlDoflB8Y-");

// Reads a saved server answer from the test data under TONVERA_SOURCE_DIR, which is fixed at build
// time, so the test runs from any working directory.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(TONVERA_SOURCE_DIR "/tests/data/musicbrainz/") + QLatin1String(name));
    // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions returning void.
    // A missing file marks the test failed and still returns what readAll gives.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}
} // namespace

TEST(MusicBrainzReleases, EveryReleaseWithAMediumHoldingTheDiscIsOfferedWithThatMedium)
{
    // The fixture also holds a release none of whose media list the disc. Only releases with a
    // medium carrying the ID come back, in the answer's order.
    const ReleaseAnswer answer = parseDiscIdAnswer(fixture("discid-two-releases.json"), DiscId);
    EXPECT_TRUE(answer.error.isEmpty());
    ASSERT_EQ(answer.releases.size(), 2) << "the release whose media do not hold the disc is left out";

    const Release& single = answer.releases[0];
    EXPECT_EQ(single.id, "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(single.title, "Songs for Testing");
    EXPECT_EQ(single.artist, "The Testers & Ann Example");
    EXPECT_EQ(single.artistId, "aaaaaaaa-0000-0000-0000-000000000001");
    EXPECT_EQ(single.releaseGroupId, "cccccccc-0000-0000-0000-000000000001");
    EXPECT_EQ(single.label, "Loopback Records");
    EXPECT_EQ(single.catalogNumber, "TEST 1");
    EXPECT_EQ(single.barcode, "5012345678900");
    EXPECT_TRUE(single.hasFrontCover);
    // This release's medium text is empty, while the boxed set's second release reads "disc 2 of
    // 2". The summary below therefore names no disc.
    EXPECT_EQ(single.medium(), "");
    ASSERT_EQ(single.tracks.size(), 3);
    EXPECT_EQ(single.tracks[0].title, "Song One");
    // A track with no artist credit of its own takes the release's printed credit, here "The
    // Testers & Ann Example".
    EXPECT_EQ(single.tracks[0].artist, "The Testers & Ann Example") << "a track without a credit of its own";
    EXPECT_EQ(single.tracks[1].artist, "Ann Example feat. Guest");
    EXPECT_EQ(single.tracks[1].artistId, "aaaaaaaa-0000-0000-0000-000000000002");
    EXPECT_EQ(single.tracks[1].recordingId, "eeeeeeee-0000-0000-0000-000000000002");
    // The third track's own title is empty, so the recording's title is used. Its length of 467000
    // ms comes from the same track entry.
    EXPECT_EQ(single.tracks[2].title, "Drei (from the recording)") << "an empty track title falls back to the recording's";
    EXPECT_EQ(single.tracks[2].lengthMs, 467000);
    // The summary is built as title – artist (date, country, label catalogue number, track count).
    // Every part here is present in the fixture.
    EXPECT_EQ(single.summary(), QString::fromUtf8("Songs for Testing – The Testers & Ann Example (1999-04-01, GB, Loopback Records TEST 1, 3 tracks)"));

    const Release& boxed = answer.releases[1];
    EXPECT_EQ(boxed.medium(), "disc 2 of 2") << "positions given as text count too";
    EXPECT_FALSE(boxed.hasFrontCover);
    ASSERT_EQ(boxed.tracks.size(), 3);
    EXPECT_EQ(boxed.tracks[0].title, "Song One (Remaster)");
    EXPECT_EQ(boxed.tracks[0].lengthMs, 400000);
    // Parts the release lacks are left out: only the year 2009, and no label. The medium text
    // stands where the label would be.
    EXPECT_EQ(boxed.summary(), QString::fromUtf8("Songs for Testing (Deluxe) – The Testers (2009, XE, disc 2 of 2, 3 tracks)"));
    // In JSON the medium is the number 2, not the text shown in the summary.
    EXPECT_EQ(boxed.toJson().value("medium").toInt(), 2);
    EXPECT_EQ(boxed.toJson().value("tracks").toArray().size(), 3);
}

TEST(MusicBrainzReleases, AnswersThatAreNotReleasesSayWhyOrHoldNone)
{
    // error true means the answer must carry an error text. Either way the releases list must be
    // empty.
    struct Case {
        QByteArray json;
        bool error;
    };
    // The first four cannot be read as a JSON object: empty, HTML, cut off, and an array. The last
    // three are objects holding nothing usable: an error object, releases that are not an array,
    // and entries that are not release objects.
    const Case cases[] = {
        {"", true},
        {"<html>503 Service Unavailable</html>", true},
        {"{\"releases\": [", true},
        {"[1, 2]", true},
        {"{\"error\": \"Not Found\", \"help\": \"...\"}", false},
        {"{\"releases\": \"nonsense\"}", false},
        {"{\"releases\": [1, \"x\", null, {\"media\": 7}]}", false},
    };
    for (const Case& c : cases) {
        const ReleaseAnswer answer = parseDiscIdAnswer(c.json, DiscId);
        EXPECT_EQ(!answer.error.isEmpty(), c.error) << c.json.toStdString();
        EXPECT_TRUE(answer.releases.isEmpty()) << c.json.toStdString();
    }
}

TEST(MusicBrainzReleases, AReleaseByItsIdTakesTheMediumOfTheDiscOrOfItsTrackCount)
{
    // parseReleaseAnswer takes a single release object, so the fixture's second release is cut out
    // of the disc answer and serialised alone.
    const QByteArray json = QJsonDocument(
        QJsonDocument::fromJson(fixture("discid-two-releases.json")).object().value("releases").toArray()[1].toObject())
                                .toJson();
    // The disc ID is found among the media, so the medium comes from the disc (position 2), and
    // the track count argument 0 plays no part.
    ReleaseAnswer byDisc = parseReleaseAnswer(json, DiscId, 0);
    ASSERT_EQ(byDisc.releases.size(), 1);
    EXPECT_EQ(byDisc.releases[0].mediumPosition, 2);
    // An ID no medium lists falls back to the medium with one track, here medium 1, whose only
    // track is "Bonus".
    ReleaseAnswer byCount = parseReleaseAnswer(json, "unknownDisc", 1);
    ASSERT_EQ(byCount.releases.size(), 1);
    EXPECT_EQ(byCount.releases[0].mediumPosition, 1);
    EXPECT_EQ(byCount.releases[0].tracks[0].title, "Bonus");
    // Unlike the disc look-up, where an error object merely yields no releases, a release look-up
    // reports it as an error.
    EXPECT_FALSE(parseReleaseAnswer("{\"error\": \"Not Found\"}", DiscId, 3).error.isEmpty());
}

TEST(MusicBrainzReleases, LookUpAddressesKeepTheServersPathAndTheIncludes)
{
    // The includes are joined with "+" after inc=, and fmt=json follows.
    EXPECT_EQ(discIdLookupUrl(QUrl("https://musicbrainz.org"), DiscId).toString(),
              "https://musicbrainz.org/ws/2/discid/xU338_M8WukSRi0J.KTlDoflB8Y-"
              "?inc=artist-credits+labels+recordings+release-groups+discids&fmt=json");
    // A base with its own path and trailing slash keeps that path, and ws/2/... follows it after a
    // single slash.
    EXPECT_EQ(releaseLookupUrl(QUrl("http://127.0.0.1:8080/mirror/"), "11111111-2222-3333-4444-555555555555").toString(),
              "http://127.0.0.1:8080/mirror/ws/2/release/11111111-2222-3333-4444-555555555555"
              "?inc=artist-credits+labels+recordings+release-groups+discids&fmt=json");
    // A disc ID is only letters, digits and "._-"; anything else cannot reach the path or the query.
    EXPECT_EQ(discIdLookupUrl(QUrl("http://h"), "a/../b?x=1#y").path(), "/ws/2/discid/a%2F..%2Fb%3Fx%3D1%23y");
    // The five hyphenated groups must have 8-4-4-4-12 characters. One character short in the last
    // group is rejected, as are path-like strings.
    EXPECT_TRUE(isMbid("11111111-2222-3333-4444-555555555555"));
    EXPECT_FALSE(isMbid("11111111-2222-3333-4444-55555555555"));
    EXPECT_FALSE(isMbid("../../etc/passwd"));
}

// A server's text holds no control character once read: NUL, BEL, ESC, DEL and C1 controls are dropped,
// a tab or line break becomes a blank, in every field of the release and its tracks, by either answer's
// parser.
TEST(MusicBrainzReleases, ControlCharactersInAnAnswerAreDropped)
{
    const QChar nul(0), bel(7), esc(0x1b), del(0x7f), nel(0x85), csi(0x9b);
    QJsonObject root = QJsonDocument::fromJson(fixture("discid-two-releases.json")).object();
    QJsonArray releases = root.value("releases").toArray();
    QJsonObject release = releases[0].toObject();
    // NUL, BEL and ESC are removed, but the printable rest of the escape sequence stays, giving
    // "Songs for Testing]0;pwned".
    release["title"] = QString("Songs") + nul + " for" + bel + " Testing" + esc + "]0;pwned" + bel;
    // NEL is a C1 control, so it is dropped rather than turned into a blank: "TEST1", not "TEST
    // 1".
    release["label-info"] = QJsonArray{QJsonObject{{"catalog-number", QString("TEST") + nel + "1"}}};
    QJsonArray media = release.value("media").toArray();
    QJsonObject medium = media[0].toObject();
    QJsonArray tracks = medium.value("tracks").toArray();
    QJsonObject first = tracks[0].toObject();
    // Worked through: the tab and the CR each become a blank, DEL and CSI are dropped, giving
    // "Song One 2J".
    first["title"] = QString("Song\tOne\r") + del + csi + "2J";
    // Qt's JSON values are copies, so each edited level is written back outward: the track into
    // tracks, tracks into the medium, the medium into media, media into the release, and the
    // release into the root.
    tracks[0] = first;
    medium["tracks"] = tracks;
    media[0] = medium;
    release["media"] = media;
    releases[0] = release;
    root["releases"] = releases;
    const QByteArray json = QJsonDocument(root).toJson();

    // The same edited release goes through both parsers: whole as a disc answer, and alone as a
    // release answer with track count 3.
    for (const ReleaseAnswer& answer : {parseDiscIdAnswer(json, DiscId),
                                        parseReleaseAnswer(QJsonDocument(release).toJson(), DiscId, 3)}) {
        ASSERT_FALSE(answer.releases.isEmpty()) << answer.error.toStdString();
        const Release& r = answer.releases[0];
        EXPECT_EQ(r.title, "Songs for Testing]0;pwned");
        EXPECT_EQ(r.catalogNumber, "TEST1");
        EXPECT_EQ(r.tracks[0].title, "Song One 2J");
        EXPECT_EQ(r.tracks[1].title, "Zwei / Deux") << "other text stays as it is";
    }
}
