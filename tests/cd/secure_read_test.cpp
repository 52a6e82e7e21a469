// Read modes on disc images: Secure's verified reads with test and copy, a test drive's wrong reads
// below paranoia (once: the copy must come out clean; every read: the track is damaged where they
// are), and the read offset with silence at the disc's ends.
#include "RipTestSupport.h"

#include "cd/CdConvert.h"
#include "cd/Checksums.h"
#include "cd/TrackReading.h"
#include "settings/ReadOptions.h"

#include <QDir>

using namespace tonvera::cd;
using testtools::FrameContent;

namespace {

uint32_t crcOf(const QByteArray& bytes) { return crc32Update(0, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())); }

// Chooses the wrong reads of the images opened while it lives.
struct FaultyReads {
    explicit FaultyReads(const char* faults) { tonvera::cdrom::chooseImageReadFaults(tonvera::cdrom::parseReadFaults(faults)); }
    ~FaultyReads() { tonvera::cdrom::chooseImageReadFaults({}); }
};

} // namespace

class SecureRead : public DiscFixture {
protected:
    // Rips the checked tracks of a disc of trackFrames to WAV in the read settings; the report.
    CdRunReport rip(const std::vector<uint32_t>& trackFrames, std::initializer_list<int> checked, ReadSettings read)
    {
        openDisc(trackFrames, FrameContent::Counter);
        QDir(path("out")).removeRecursively();
        CdRipRequest r = request(int(trackFrames.size()), checked, false, path("out"));
        r.read = read;
        RunContext context;
        return startCdConvert(r, context);
    }
    QByteArray ripped(int track) { return testtools::wavData(testtools::readFile(path(QStringLiteral("out/Track %1.wav").arg(track)))); }

    static ReadSettings secure(int offset = 0)
    {
        ReadSettings s;
        s.mode = ReadMode::Secure;
        s.offsetSamples = offset;
        return s;
    }
};

TEST_F(SecureRead, ACleanDiscIsTestedAndCopiedWithEqualCrcs)
{
    const CdRunReport report = rip({40, 100}, {1, 2}, secure());
    ASSERT_EQ(report.complete, 2);
    for (int t : {1, 2}) {
        const TrackChecks& checks = report.tracks[t - 1].checks;
        const QByteArray expected = t == 1 ? testtools::counterFrames(0, 40) : testtools::counterFrames(40, 100);
        EXPECT_TRUE(ripped(t) == expected) << t;
        EXPECT_EQ(checks.passes, 2);
        EXPECT_TRUE(checks.tested);
        EXPECT_EQ(checks.copyCrc, crcOf(expected));
        EXPECT_EQ(checks.testCrc, checks.copyCrc);
        EXPECT_TRUE(checks.matched());
        EXPECT_FALSE(checks.damaged());
    }
}

// Wrong bytes on the first read of a frame: burst copies them, secure does not.
TEST_F(SecureRead, TransientWrongReadsEndWithTheCleanImagesCrcs)
{
    const QByteArray clean = testtools::counterFrames(40, 100);
    {
        FaultyReads faults("45,90,139");
        ReadSettings burst;
        const CdRunReport report = rip({40, 100}, {2}, burst);
        ASSERT_EQ(report.complete, 1);
        EXPECT_NE(report.tracks[0].checks.copyCrc, crcOf(clean));   // the fault reaches a burst copy
    }
    {
        FaultyReads faults("45,90,139");
        const CdRunReport report = rip({40, 100}, {2}, secure());
        ASSERT_EQ(report.complete, 1);
        const TrackChecks& checks = report.tracks[0].checks;
        EXPECT_TRUE(ripped(2) == clean);
        EXPECT_EQ(checks.copyCrc, crcOf(clean));
        EXPECT_EQ(checks.testCrc, crcOf(clean));
        EXPECT_FALSE(checks.damaged());
    }
}

// Frames whose every read is wrong in a new way: the track is damaged exactly there.
TEST_F(SecureRead, PersistentWrongReadsMarkTheTrackDamagedAtTheirPositions)
{
    FaultyReads faults("115!,116!");
    ReadSettings settings = secure();
    settings.paranoiaRetries = 3;
    settings.maxPasses = 3;
    const CdRunReport report = rip({40, 100, 30}, {2, 3}, settings);
    ASSERT_EQ(report.tracks.size(), 2);
    const TrackChecks& bad = report.tracks[0].checks;
    EXPECT_TRUE(bad.damaged());
    EXPECT_FALSE(bad.matched());
    EXPECT_EQ(bad.passes, 3);
    EXPECT_EQ(bad.unstableFrames, (std::vector<uint32_t>{75, 76}));
    EXPECT_EQ(framePosition(bad.unstableFrames.front()), "00:01.00");
    const TrackChecks& good = report.tracks[1].checks;   // the next track is not touched
    EXPECT_FALSE(good.damaged());
    EXPECT_EQ(good.copyCrc, crcOf(testtools::counterFrames(140, 30)));
}

// The offset moves the samples taken; what lies beyond the disc's audio is silence.
TEST_F(SecureRead, TheOffsetShiftsTheSamplesWithSilenceAtTheDiscsEnds)
{
    struct Case {
        ReadMode mode;
        int offset;
    };
    const QByteArray disc = testtools::counterFrames(0, 70);
    const auto diskBytes = [&](int64_t from, int64_t count) {
        QByteArray bytes(qsizetype(count), '\0');
        for (int64_t i = 0; i < count; ++i)
            if (from + i >= 0 && from + i < disc.size())
                bytes[qsizetype(i)] = disc[qsizetype(from + i)];
        return bytes;
    };
    for (const Case& c : {Case{ReadMode::Burst, 30}, Case{ReadMode::Secure, 30}, Case{ReadMode::Burst, -700},
                          Case{ReadMode::Secure, -700}, Case{ReadMode::Secure, 1300}}) {
        SCOPED_TRACE(c.offset);
        ReadSettings s = secure(c.offset);
        s.mode = c.mode;
        const CdRunReport report = rip({30, 40}, {1, 2}, s);
        ASSERT_EQ(report.complete, 2);
        EXPECT_TRUE(ripped(1) == diskBytes(int64_t(c.offset) * 4, 30 * 2352));
        EXPECT_TRUE(ripped(2) == diskBytes(30 * 2352 + int64_t(c.offset) * 4, 40 * 2352));
        EXPECT_EQ(report.tracks[1].checks.copyCrc, crcOf(ripped(2)));
    }
}

TEST(ReadModes, NamesAndPositions)
{
    ReadMode mode = ReadMode::Burst;
    EXPECT_TRUE(parseReadMode("secure", &mode));
    EXPECT_EQ(mode, ReadMode::Secure);
    EXPECT_TRUE(parseReadMode("Burst", &mode));
    EXPECT_EQ(mode, ReadMode::Burst);
    EXPECT_FALSE(parseReadMode("paranoid", &mode));
    EXPECT_EQ(framePosition(0), "00:00.00");
    EXPECT_EQ(framePosition(75 * 61 + 74), "01:01.74");
    EXPECT_TRUE(tonvera::settings::ReadOptions().secure) << "new settings read securely";
}
