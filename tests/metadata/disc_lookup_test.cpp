// Disc look-ups against a server on 127.0.0.1 serving recorded and crafted answers: MusicBrainz by disc ID
// and by release, gnudb as the fall-back, covers from the Cover Art Archive, and every way the network can
// fail ending in a sentence, never in a release made up.
#include "metadata/DiscLookup.h"
#include "settings/ServiceOverrides.h"

#include <QProcessEnvironment>
#include "metadata/Cddb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "support/HttpTestServer.h"

using namespace tonvera;
using namespace tonvera::metadata;
using testtools::HttpTestServer;

namespace {

// Three audio tracks of 400, 400 and 467 seconds.
discid::DiscToc threeTracks()
{
    discid::DiscToc toc;
    toc.tracks = {{1, 0, true}, {2, 30000, true}, {3, 60000, true}};
    toc.leadOut = 95025;
    return toc;
}

QString target(const QUrl& url)
{
    return url.path(QUrl::FullyEncoded) + QLatin1Char('?') + url.query(QUrl::FullyEncoded);
}

// The recorded answer, as the server gives it for this disc's ID.
QByteArray answerFor(const QString& discId)
{
    QFile file(QStringLiteral(TONVERA_SOURCE_DIR "/tests/data/musicbrainz/discid-two-releases.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().replace("xU338_M8WukSRi0J.KTlDoflB8Y-", discId.toUtf8());
}

struct DiscLookupTest : ::testing::Test {
    HttpTestServer server;
    LookupSettings settings;
    QString discId = discid::musicBrainzId(threeTracks());
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        ASSERT_EQ(discId.size(), 28);
        settings.musicBrainz = QUrl(server.address() + "/mb");
        settings.gnudb = QUrl(server.address() + "/cddb.cgi");
        settings.coverArt = QUrl(server.address() + "/caa");
        settings.timeoutMs = 3000;
    }
    QString discTarget() const { return target(discIdLookupUrl(settings.musicBrainz, discId)); }
};

} // namespace

TEST_F(DiscLookupTest, MusicBrainzGivesTheReleasesThatHoldTheDisc)
{
    server.serve(discTarget(), {200, answerFor(discId)});
    const DiscLookup lookup = lookUpDisc(threeTracks(), settings);
    EXPECT_EQ(lookup.source, "MusicBrainz");
    EXPECT_TRUE(lookup.message.isEmpty()) << lookup.message.toStdString();
    ASSERT_EQ(lookup.releases.size(), 2);
    EXPECT_EQ(lookup.releases[1].medium(), "disc 2 of 2");
    EXPECT_EQ(server.requestedPaths(), QStringList{discTarget()});

    // One release by its ID, as rip --release asks.
    const QString id = "66666666-7777-8888-9999-000000000000";
    const QByteArray release = QJsonDocument(QJsonDocument::fromJson(answerFor(discId)).object()["releases"].toArray()[1].toObject()).toJson();
    server.serve(target(releaseLookupUrl(settings.musicBrainz, id)), {200, release});
    const DiscLookup one = lookUpDisc(threeTracks(), settings, id);
    ASSERT_EQ(one.releases.size(), 1);
    EXPECT_EQ(one.releases[0].mediumPosition, 2);
    EXPECT_FALSE(lookUpDisc(threeTracks(), settings, "../../etc").message.isEmpty());
}

// Each failure ends with a sentence and no release; with gnudb asked for, a MusicBrainz without an answer
// is followed by gnudb's.
TEST_F(DiscLookupTest, FailuresSayWhyAndGnudbStandsIn)
{
    struct Case {
        const char* name;
        HttpTestServer::Response response;
        const char* says;
    };
    const Case cases[] = {
        {"unknown disc", {404, R"({"error": "Not Found"})"}, "knows no release"},
        {"busy", {503, "<html>503</html>"}, "HTTP status 503"},
        {"malformed", {200, R"({"releases": [)"}, "could not be read"},
        {"slow", {200, answerFor(discId), {}, 2500}, "did not answer"},
        {"redirect loop", {302, "", "/mb/loop", 0}, "redirected"},
    };
    settings.timeoutMs = 1000;
    server.serve("/mb/loop", {302, "", "/mb/loop"});
    for (const Case& c : cases) {
        server.serve(discTarget(), c.response);
        const DiscLookup lookup = lookUpDisc(threeTracks(), settings);
        EXPECT_TRUE(lookup.releases.isEmpty()) << c.name;
        EXPECT_TRUE(lookup.source.isEmpty()) << c.name;
        EXPECT_TRUE(lookup.message.contains(c.says)) << c.name << ": " << lookup.message.toStdString();
        EXPECT_FALSE(lookup.message.endsWith('.')) << "a clause the caller ends: " << lookup.message.toStdString();
    }

    // Nothing listens: the rip goes on and says so.
    settings.musicBrainz = QUrl("http://127.0.0.1:9");
    EXPECT_TRUE(lookUpDisc(threeTracks(), settings).message.startsWith("MusicBrainz could not be asked"));

    settings.useGnudb = true;
    const QUrl query = cddbQueryUrl(settings.gnudb, discid::cddbId(threeTracks()), {150, 30150, 60150}, 1269);
    server.serve(target(query), {200, "200 rock 1a04f803 The Testers / Songs for Testing\r\n"});
    server.serve(target(cddbReadUrl(settings.gnudb, {"rock", "1a04f803", {}})),
                 {200, "210 rock 1a04f803\r\nDTITLE=The Testers / Songs for Testing\r\nDYEAR=1999\r\nTTITLE0=One\r\n"
                       "TTITLE1=Two\r\nTTITLE2=Three\r\n.\r\n"});
    const DiscLookup fallBack = lookUpDisc(threeTracks(), settings);
    EXPECT_EQ(fallBack.source, "gnudb") << fallBack.message.toStdString();
    ASSERT_EQ(fallBack.releases.size(), 1);
    EXPECT_EQ(fallBack.releases[0].tracks[2].title, "Three");
}

// A query answer of 2,000 matches is read as its first few entries, and late entries end the look-up
// within its time: not one request per match, each with its own timeout.
TEST_F(DiscLookupTest, GnudbReadsAFewEntriesWithinOneDeadline)
{
    settings.useGnudb = true;
    settings.musicBrainz = QUrl("http://127.0.0.1:9");
    const QUrl query = cddbQueryUrl(settings.gnudb, discid::cddbId(threeTracks()), {150, 30150, 60150}, 1269);
    const auto readsAsked = [&] { return server.requestedPaths().filter("cddb+read").size(); };
    QByteArray list = "211 Found inexact matches, list follows\r\n";
    for (int k = 0; k < 2000; ++k)
        list += QStringLiteral("rock %1 The Testers / Take %2\r\n").arg(k, 8, 16, QChar('0')).arg(k).toUtf8();
    server.serve(target(query), {200, list + ".\r\n"});
    const DiscLookup many = lookUpDisc(threeTracks(), settings);
    EXPECT_TRUE(many.releases.isEmpty());
    EXPECT_LE(readsAsked(), 10);

    // Five entries, each answered after 0.7 s of a request's 1 s: the look-up's 2 s end it after three.
    settings.timeoutMs = 1000;
    QByteArray five = "211 Found inexact matches, list follows\r\n";
    for (int k = 0; k < 5; ++k) {
        const QString id = QStringLiteral("%1").arg(k + 1, 8, 16, QChar('0'));
        five += "rock " + id.toUtf8() + " The Testers / Late\r\n";
        server.serve(target(cddbReadUrl(settings.gnudb, {"rock", id, {}})), {200, "210 rock\r\nDTITLE=A / B\r\n.\r\n", {}, 700});
    }
    server.serve(target(query), {200, five + ".\r\n"});
    const int before = readsAsked();
    lookUpDisc(threeTracks(), settings);
    EXPECT_LE(readsAsked() - before, 3);
}

TEST_F(DiscLookupTest, CoversComeWholeOrNotAtAll)
{
    const QString id = "11111111-2222-3333-4444-555555555555";
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(2000, 'j');
    // The archive redirects to where the picture is, as the real one does.
    server.serve("/caa/release/" + id + "/front-1200", {307, "", server.address().toUtf8() + "/files/front.jpg"});
    server.serve("/files/front.jpg", {200, jpeg});
    Cover cover = fetchFrontCover(id, 1 << 20, settings);
    EXPECT_TRUE(cover.error.isEmpty()) << cover.error.toStdString();
    EXPECT_EQ(cover.mimeType, "image/jpeg");
    EXPECT_EQ(cover.data, jpeg);

    struct Case {
        const char* name;
        HttpTestServer::Response response;
        qint64 limit;
        const char* says;   // empty: no cover and no error
    };
    const Case cases[] = {
        {"none", {404, ""}, 1 << 20, ""},
        {"too large", {200, QByteArray("\xFF\xD8\xFF", 3) + QByteArray(50 << 20, 'x')}, 10 << 20, "larger than"},
        {"not a picture", {200, "<html>Service Unavailable</html>"}, 1 << 20, "no JPEG or PNG"},
        {"busy", {503, ""}, 1 << 20, "HTTP status 503"},
        {"cut short", {200, jpeg.left(1000), {}, 0, jpeg.size()}, 1 << 20, "broke off"},
    };
    for (const Case& c : cases) {
        server.serve("/files/front.jpg", c.response);
        cover = fetchFrontCover(id, c.limit, settings);
        EXPECT_TRUE(cover.data.isEmpty()) << c.name;
        EXPECT_TRUE(QString(c.says).isEmpty() ? cover.error.isEmpty() : cover.error.contains(c.says))
            << c.name << ": " << cover.error.toStdString();
        EXPECT_FALSE(cover.error.endsWith('.')) << c.name << ": " << cover.error.toStdString();
    }
    EXPECT_FALSE(fetchFrontCover("not-an-id", 1 << 20, settings).error.isEmpty());
}

// The options' choices become the look-up's, each address replaced by the one its environment variable
// names while that is set; the front ends read the variables, the look-up only the values handed to it.
TEST(LookupSettingsOfOptions, TheEnvironmentOverridesEachAddress)
{
    settings::LookupOptions options;
    options.musicBrainz = QUrl("https://mb.example.org/ws");
    options.useGnudb = true;
    options.gnudb = QUrl("https://cddb.example.org/cddb.cgi");
    options.coverArt = QUrl("https://caa.example.org");
    options.coverPixels = settings::LookupOptions::NoCover;
    QProcessEnvironment environment;
    environment.insert("TONVERA_MUSICBRAINZ_ADDRESS", "http://127.0.0.1:9/mb");
    environment.insert("TONVERA_COVERART_ADDRESS", "http://127.0.0.1:9/caa");
    environment.insert("TONVERA_GNUDB_ADDRESS", "http://127.0.0.1:9/cddb");
    environment.insert("TONVERA_ACCURATERIP_ADDRESS", "");   // set but empty: not an override
    const settings::ServiceOverrides all = settings::ServiceOverrides::fromEnvironment(environment);
    EXPECT_EQ(all.names(), QStringList({"TONVERA_MUSICBRAINZ_ADDRESS", "TONVERA_GNUDB_ADDRESS", "TONVERA_COVERART_ADDRESS"}));
    LookupSettings looked = LookupSettings::fromOptions(all.appliedTo(options));
    EXPECT_EQ(looked.musicBrainz, QUrl("http://127.0.0.1:9/mb"));
    EXPECT_EQ(looked.coverArt, QUrl("http://127.0.0.1:9/caa"));
    EXPECT_EQ(looked.gnudb, QUrl("http://127.0.0.1:9/cddb"));
    EXPECT_TRUE(looked.useGnudb);

    environment.remove("TONVERA_MUSICBRAINZ_ADDRESS");
    environment.remove("TONVERA_COVERART_ADDRESS");
    looked = LookupSettings::fromOptions(settings::ServiceOverrides::fromEnvironment(environment).appliedTo(options));
    EXPECT_EQ(looked.musicBrainz, options.musicBrainz);
    EXPECT_EQ(looked.coverArt, options.coverArt);
    EXPECT_NE(looked.gnudb, options.gnudb) << "its variable is still set";
    EXPECT_EQ(LookupSettings::fromOptions(options).musicBrainz, options.musicBrainz) << "no override, no other address";
}
