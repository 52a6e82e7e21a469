// The AccurateRip look-up of a rip, against the test server on 127.0.0.1: a crafted entry with two
// pressings, a disc the database does not have, a server error, a truncated entry, an answer too late, one
// that breaks off or is too large, entries of another disc, entries of confidence 0.
#include "RipTestSupport.h"

#include "cd/AccurateRip.h"
#include "cd/CdConvert.h"
#include "cd/RipLog.h"
#include "support/HttpTestServer.h"

#include <QDir>

using namespace tonvera::cd;
using testtools::FrameContent;
using testtools::HttpTestServer;

namespace {

QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray pressing(const tonvera::discid::AccurateRipIds& ids, const std::vector<std::pair<int, uint32_t>>& tracks)
{
    QByteArray bytes(1, char(tracks.size()));
    bytes += le32(ids.id1) + le32(ids.id2) + le32(ids.cddb);
    for (auto [confidence, crc] : tracks)
        bytes += char(confidence) + le32(crc) + le32(0);
    return bytes;
}

} // namespace

class AccurateRipLookupTest : public DiscFixture {};

TEST_F(AccurateRipLookupTest, ServedEntriesBecomeVerdictsAndFailuresLetTheRipGoOn)
{
    openDisc({100, 80}, FrameContent::Tones);
    // The rip's own checksums, from a rip that asks nobody.
    CdRipRequest plain = request(2, {1, 2}, false, path("plain"));
    RunContext first;
    const CdRunReport base = startCdConvert(plain, first);
    ASSERT_EQ(base.complete, 2);
    const auto& ids = base.accurateRipIds;
    const uint32_t v2a = base.tracks[0].checks.accurateRipV2, v1b = base.tracks[1].checks.accurateRipV1;

    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QString entryPath = "/accuraterip/" + ids.path();
    struct Case {
        const char* name;
        HttpTestServer::Response response;
        const char* track1;
        const char* track2;
        const char* lookup;   // the log's line on the database
    };
    const QByteArray twoPressings = pressing(ids, {{12, v2a}, {3, 0xdead}}) + pressing(ids, {{1, 0xbeef}, {4, v1b}});
    const tonvera::discid::AccurateRipIds other{2, ids.id1, ids.id2 + 1, ids.cddb};
    const Case cases[] = {
        {"two pressings", {200, twoPressings},
         "accurate (confidence 12, v2)", "accurate (confidence 4, v1)", "AccurateRip database: 2 pressing(s) found at "},
        {"a wrong track", {200, pressing(ids, {{12, v2a}, {3, 0xdead}})}, "accurate (confidence 12, v2)", "NOT accurate",
         "AccurateRip database: 1 pressing(s) found"},
        {"unknown disc", {404, "no"}, "not in database", "not in database", "AccurateRip database: the disc is not in the database"},
        {"server error", {500, "down"}, "not checked", "not checked", "AccurateRip database: not checked, the database answered HTTP 500"},
        {"truncated entry", {200, pressing(ids, {{12, v2a}, {3, 0xdead}}).chopped(5)}, "not checked", "not checked",
         "AccurateRip database: not checked, The AccurateRip entry ends inside a pressing"},
        {"late answer", {200, pressing(ids, {{12, v2a}, {3, 0xdead}}), {}, 3000}, "not checked", "not checked",
         "AccurateRip database: not checked, no network: 127.0.0.1 did not answer within 0.5 seconds."},
        // The connection closed after the first pressing: the second, which holds track 2, never came.
        {"cut answer", {200, twoPressings.left(twoPressings.size() / 2), {}, 0, twoPressings.size()}, "not checked",
         "not checked", "AccurateRip database: not checked, the database's answer cannot be used: The answer from "
                        "127.0.0.1 broke off after 31 of its 62 bytes."},
        {"too large", {200, QByteArray(5 << 20, '\x02')}, "not checked", "not checked",
         "AccurateRip database: not checked, the database's answer cannot be used: The answer from 127.0.0.1 is "
         "larger than 4194304 bytes."},
        {"another disc", {200, pressing(other, {{7, v2a}, {7, v1b}})}, "not checked", "not checked",
         "AccurateRip database: not checked, the answer holds 1 pressing(s) of another disc and none of this one"},
        {"this disc and others", {200, pressing(other, {{7, 0xdead}, {7, 0xbeef}}) + twoPressings}, "accurate (confidence 12, v2)",
         "accurate (confidence 4, v1)", "AccurateRip database: 2 pressing(s) found at "},
        {"confidence 0", {200, pressing(ids, {{0, v2a}, {0, 0xdead}})}, "in database with confidence 0 only",
         "in database with confidence 0 only", "AccurateRip database: 1 pressing(s) found at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve(entryPath, c.response);
        const QString out = path(QString::fromLatin1(c.name));
        CdRipRequest r = request(2, {1, 2}, false, out);
        r.read.mode = ReadMode::Secure;
        r.writeLog = true;
        r.lookUpAccurateRip = true;
        r.accurateRip.address = server.address() + "/accuraterip/";
        r.accurateRip.timeoutMs = 500;
        RunContext context;
        const CdRunReport report = startCdConvert(r, context);
        ASSERT_EQ(report.complete, 2);
        EXPECT_EQ(trackVerdict(report.tracks[0]), c.track1);
        EXPECT_EQ(trackVerdict(report.tracks[1]), c.track2);
        const QByteArray log = testtools::readFile(out + "/Rip.log");
        EXPECT_TRUE(log.contains(c.lookup)) << log.toStdString();
        EXPECT_EQ(checkRipLog(log), LogCheck::Intact);
    }
    EXPECT_EQ(server.requestedPaths().value(0), entryPath);
    EXPECT_TRUE(testtools::readFile(path("this disc and others") + "/Rip.log").contains("(and 1 of another disc, left out)\n"));
}

// A saved entry larger than any entry is refused whole, as such, not read in part.
TEST(AccurateRipEntries, ASavedEntryTooLargeIsRefusedWhole)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath("entry.bin");
    ASSERT_TRUE(testtools::writeFile(saved, QByteArray(8 << 20, '\x02')));
    AccurateRipSource source;
    source.responseFile = saved;
    const AccurateRipLookup lookup = lookUpAccurateRip({2, 0x11, 0x22, 0x33}, source);
    EXPECT_EQ(lookup.outcome, AccurateRipLookup::Unavailable);
    EXPECT_EQ(lookup.why, saved + " holds 8388608 bytes, more than an AccurateRip entry can (4194304 bytes)");
}

TEST(AccurateRipEntries, ParsedPressingsAndRefusedBytes)
{
    const tonvera::discid::AccurateRipIds ids{2, 0x11, 0x22, 0x33};
    std::vector<AccurateRipPressing> pressings;
    QString why;
    ASSERT_TRUE(parseAccurateRip(pressing(ids, {{5, 0xabc}, {0, 0}}) + pressing(ids, {{200, 0x1}}), &pressings, &why));
    ASSERT_EQ(pressings.size(), 2u);
    EXPECT_EQ(pressings[0].id1, 0x11u);
    EXPECT_EQ(pressings[0].cddb, 0x33u);
    EXPECT_EQ(pressings[0].tracks[0].crc, 0xabcu);
    EXPECT_EQ(pressings[1].tracks[0].confidence, 200);
    EXPECT_FALSE(parseAccurateRip(QByteArray(1, '\0'), &pressings, &why));
    EXPECT_FALSE(parseAccurateRip(pressing(ids, {{5, 1}}).left(20), &pressings, &why));
    EXPECT_EQ(why, "The AccurateRip entry ends inside a pressing (byte 0 of 20).");
}
