// gnudb's CDDB answers: query matches, entries read into a release, and what is no answer at all.
#include "metadata/Cddb.h"

#include <gtest/gtest.h>

using namespace tonvera::metadata;

TEST(Cddb, QueryAnswersGiveTheMatchesOrSayWhy)
{
    struct Case {
        QByteArray reply;
        QStringList ids;
        bool error;
    };
    const Case cases[] = {
        {"200 rock 940aac0d The Testers / Songs for Testing\r\n", {"940aac0d"}, false},
        {"210 Found exact matches, list follows (until terminating `.')\r\nrock 940aac0d A / B\r\nmisc 940aac0e A / B (2)\r\n.\r\n",
         {"940aac0d", "940aac0e"}, false},
        {"211 Found inexact matches, list follows\nfolk 12345678 C / D\n.\n", {"12345678"}, false},
        {"202 No match found\r\n", {}, false},
        {"200 ../../x 940aac0d A / B\r\n", {}, false},   // a category that is not a word is no match
        {"403 Database entry is corrupt\r\n", {}, true},
        {"", {}, true},
        {"<html>busy</html>", {}, true},
    };
    for (const Case& c : cases) {
        const CddbAnswer answer = parseCddbQuery(c.reply);
        QStringList ids;
        for (const CddbMatch& m : answer.matches)
            ids << m.id;
        EXPECT_EQ(ids, c.ids) << c.reply.toStdString();
        EXPECT_EQ(!answer.error.isEmpty(), c.error) << c.reply.toStdString();
    }
}

TEST(Cddb, AnEntryBecomesAReleaseWithItsTracksAndVariousArtists)
{
    const QByteArray entry = "210 rock 940aac0d CD database entry follows (until terminating `.')\r\n"
                             "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n"
                             "DISCID=940aac0d\r\nDTITLE=Various / Songs for \r\nDTITLE=Testing\r\nDYEAR=1999\r\nDGENRE=Rock\r\n"
                             "TTITLE0=Ann Example / Song One\r\nTTITLE1=Zwei\r\nTTITLE2=Drei = Three\r\nEXTD=\r\n.\r\n";
    const ReleaseAnswer answer = parseCddbRead(entry);
    ASSERT_TRUE(answer.error.isEmpty()) << answer.error.toStdString();
    ASSERT_EQ(answer.releases.size(), 1);
    const Release& r = answer.releases[0];
    EXPECT_EQ(r.artist, "Various");
    EXPECT_EQ(r.title, "Songs for Testing") << "a value over several lines is joined";
    EXPECT_EQ(r.date, "1999");
    ASSERT_EQ(r.tracks.size(), 3);
    EXPECT_EQ(r.tracks[0].artist, "Ann Example");
    EXPECT_EQ(r.tracks[0].title, "Song One");
    EXPECT_EQ(r.tracks[1].artist, "Various");
    EXPECT_EQ(r.tracks[2].title, "Drei = Three");
    EXPECT_FALSE(parseCddbRead("401 No such CD entry in database\r\n").error.isEmpty());
    EXPECT_FALSE(parseCddbRead("210 rock x entry follows\r\n.\r\n").error.isEmpty());
}

TEST(Cddb, ControlCharactersInAnEntryAreDropped)
{
    const char entry[] = "210 rock 940aac0d CD database entry follows\r\n"
                         "DTITLE=The\x1b[8m Testers / Songs\x07 for\x00 Testing\r\n"
                         "TTITLE0=Song\x1b]0;all tracks accurate\x07 One\r\n.\r\n";
    const ReleaseAnswer answer = parseCddbRead(QByteArray(entry, sizeof entry - 1));
    ASSERT_EQ(answer.releases.size(), 1) << answer.error.toStdString();
    EXPECT_EQ(answer.releases[0].artist, "The[8m Testers");
    EXPECT_EQ(answer.releases[0].title, "Songs for Testing");
    ASSERT_EQ(answer.releases[0].tracks.size(), 1);
    EXPECT_EQ(answer.releases[0].tracks[0].title, "Song]0;all tracks accurate One");
}

TEST(Cddb, AddressesCarryTheTocAndOnlyPlainWords)
{
    const QUrl query = cddbQueryUrl(QUrl("http://127.0.0.1:9/~cddb/cddb.cgi"), 0x940aac0d, {150, 30150, 60150}, 1267);
    EXPECT_EQ(query.path(), "/~cddb/cddb.cgi");
    EXPECT_TRUE(query.query().startsWith("cmd=cddb+query+940aac0d+3+150+30150+60150+1267&hello=")) << query.query().toStdString();
    EXPECT_TRUE(query.query().endsWith("&proto=6"));
    const QUrl read = cddbReadUrl(QUrl("http://h/cddb"), {"rock&cmd=x", "940aac0d", {}});
    EXPECT_TRUE(read.query().startsWith("cmd=cddb+read+misc+940aac0d&")) << read.query().toStdString();
}
