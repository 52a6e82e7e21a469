// The rip's checksums and the disc's IDs against an independent implementation: whipper's AccurateRip
// checksum program and its table of contents (Debian's whipper package), and libdiscid's own examples.
#include "RipTestSupport.h"

#include "cd/CdConvert.h"
#include "cd/Checksums.h"
#include "cd/RipLog.h"
#include "components/discid/DiscId.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <vector>

using namespace tonvera::cd;
namespace discid = tonvera::discid;
using testtools::FrameContent;

namespace {

// whipper's AccurateRip checksum ("v1" or "v2") of a WAV file as track number of count.
QString whipperChecksum(const QString& wav, const char* version, int number, int count)
{
    const testtools::ToolResult r = testtools::run("accuraterip-checksum",
        {QStringLiteral("--accuraterip-") + version, wav, QString::number(number), QString::number(count)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromLatin1(r.out).trimmed().toLower();
}

// whipper's disc IDs of a table of contents: AccurateRip's two, its path, CDDB and MusicBrainz.
QJsonObject whipperIds(const discid::DiscToc& toc)
{
    QJsonArray tracks;
    for (const discid::TocTrack& t : toc.tracks)
        tracks.append(QJsonArray{t.number, int(t.start), t.isAudio});
    const QString script = QStringLiteral(R"(
import json, sys
import whipper.image.table as T
toc = json.loads(sys.argv[1])
table = T.Table()
for number, start, audio in toc['tracks']:
    track = T.Track(number, audio)
    track.index(1, absolute=start)
    table.tracks.append(track)
table.leadout = toc['leadout']
ids = table.accuraterip_ids()
try:
    musicbrainz = table.getMusicBrainzDiscId()
except Exception:   # a data track closer to the start than a session gap
    musicbrainz = None
print(json.dumps({'id1': ids[0], 'id2': ids[1], 'path': table.accuraterip_path(),
                  'cddb': table.getCDDBDiscId(), 'musicbrainz': musicbrainz}))
)");
    const QByteArray arg = QJsonDocument(QJsonObject{{"tracks", tracks}, {"leadout", int(toc.leadOut)}}).toJson(QJsonDocument::Compact);
    const testtools::ToolResult r = testtools::run("/usr/bin/python3", {"-c", script, QString::fromUtf8(arg)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

discid::DiscToc tocOf(std::initializer_list<std::pair<uint32_t, bool>> tracks, uint32_t leadOut)
{
    discid::DiscToc toc;
    int n = 0;
    for (auto [start, audio] : tracks)
        toc.tracks.push_back({++n, start, audio});
    toc.leadOut = leadOut;
    return toc;
}

} // namespace

namespace {

// The CRC bit by bit, as its definition gives it.
uint32_t bitwiseCrc(const uint8_t* data, size_t size)
{
    uint32_t c = ~0u;
    for (size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

std::vector<uint8_t> noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

} // namespace

// Every length and alignment the folding meets (under 64 bytes, 64 to 255, 256 and more, tails of 1 to
// 15 bytes), pieces joined by crc32Update and by crc32Combine.
// Every path runs: the plain one, the 128-bit and AVX2 ones, and the widest the processor has.
class ChecksumPaths : public ::testing::TestWithParam<ChecksumInstructions> {
protected:
    void SetUp() override { limitChecksumInstructions(GetParam()); }
    void TearDown() override { limitChecksumInstructions(ChecksumInstructions::All); }
};
INSTANTIATE_TEST_SUITE_P(Checksums, ChecksumPaths,
                         ::testing::Values(ChecksumInstructions::None, ChecksumInstructions::UpToAvx2,
                                           ChecksumInstructions::All));

TEST_P(ChecksumPaths, Crc32IsZlibsAndComposes)
{
    const QByteArray text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.constData());
    EXPECT_EQ(crc32Update(0, bytes, 9), 0xCBF43926u);
    EXPECT_EQ(crc32Update(crc32Update(0, bytes, 4), bytes + 4, 5), 0xCBF43926u);
    EXPECT_EQ(crc32Update(0, bytes, 0), 0u);
    const std::vector<uint8_t> data = noise(9000, 7);
    for (size_t size : {1, 15, 16, 63, 64, 65, 100, 255, 256, 257, 300, 2352, 4097, 8191}) {
        for (size_t offset : {0, 1, 13}) {
            const uint32_t expected = bitwiseCrc(data.data() + offset, size);
            EXPECT_EQ(crc32Update(0, data.data() + offset, size), expected) << size << " at " << offset;
            const size_t cut = size / 3;
            const uint32_t head = crc32Update(0, data.data() + offset, cut);
            EXPECT_EQ(crc32Update(head, data.data() + offset + cut, size - cut), expected) << size;
            EXPECT_EQ(crc32Combine(head, crc32Update(0, data.data() + offset + cut, size - cut), size - cut), expected) << size;
        }
    }
}

// AccurateRip's sums and the peak over blocks of any size, against the definition: sample k (from 1)
// times k, low and high words; |-32768| is 32768.
TEST_P(ChecksumPaths, AccurateRipAndPeakOverBlocksOfAnySize)
{
    std::vector<uint8_t> data = noise(5000 * 4, 3);
    const int16_t lowest = -32768;
    std::memcpy(&data[4001 * 2], &lowest, 2);
    const uint64_t samples = data.size() / 4;
    for (auto [isFirst, isLast] : {std::pair{false, false}, std::pair{true, true}}) {
        uint32_t v1 = 0, high = 0;
        const uint64_t from = isFirst ? AccurateRipSkipFirst : 0, to = isLast ? samples - AccurateRipSkipLast : samples;
        for (uint64_t k = from; k < to; ++k) {
            uint32_t sample;
            std::memcpy(&sample, &data[k * 4], 4);
            const uint64_t product = uint64_t(sample) * (k + 1);
            v1 += uint32_t(product);
            high += uint32_t(product >> 32);
        }
        for (size_t block : {4, 28, 1000, 4 * 4999}) {
            SCOPED_TRACE(block);
            TrackChecksums sums(samples, isFirst, isLast);
            for (size_t at = 0; at < data.size(); at += block)
                sums.add(data.data() + at, std::min(block, data.size() - at));
            EXPECT_EQ(sums.accurateRipV1(), v1);
            EXPECT_EQ(sums.accurateRipV2(), uint32_t(v1 + high));
            EXPECT_EQ(sums.peak(), 32768);
            EXPECT_EQ(sums.crc(), bitwiseCrc(data.data(), data.size()));
        }
    }
}

// The disc CRC skips 10 frames' worth of samples at both ends of the disc's audio, also where the
// tracks at the ends are shorter than that; it is put together from the tracks' CRCs, each track fed
// in pieces that do not end where the counted part does.
// The disc's CTDB CRC leaves out ten frames at its start and, at its end, ten frames and what the disc
// has over a whole number of ten-frame strides.
TEST(Checksums, DiscCrcLeavesOutTenFramesAtTheStartAndTheLastStrideAtTheEnd)
{
    for (const uint32_t discFrames : {50u, 57u}) {
        SCOPED_TRACE(discFrames);
        const QByteArray disc = testtools::counterFrames(0, discFrames);
        const auto* bytes = reinterpret_cast<const uint8_t*>(disc.constData());
        const uint64_t samples = uint64_t(disc.size()) / 4;
        const auto crcOfTracks = [&](std::vector<uint32_t> frames, size_t leftOut) {
            DiscCrc crc(samples);
            uint64_t first = 0;
            for (size_t t = 0; t < frames.size(); ++t) {
                const uint64_t count = uint64_t(frames[t]) * 588;
                TrackChecksums sums(count, t == 0, t + 1 == frames.size());
                const DiscCrc::Span counted = crc.countedPart(first, count);
                sums.setSpan(counted.from, counted.to);
                for (uint64_t at = 0; at < count; at += 1000)
                    sums.add(bytes + (first + at) * 4, size_t(std::min<uint64_t>(1000, count - at)) * 4);
                if (t != leftOut)
                    crc.addTrack(first, count, sums.spanCrc());
                first += count;
            }
            return crc;
        };
        const size_t skipped = DiscCrc::SkippedSamples * 4;
        const size_t overStrides = (discFrames % 10) * 588 * 4;
        const uint32_t expected = crc32Update(0, bytes + skipped, size_t(disc.size()) - 2 * skipped - overStrides);
        const std::vector<uint32_t> layouts[] = {{discFrames}, {4, 26, 14, discFrames - 44}, {12, 30, discFrames - 42}};
        for (const std::vector<uint32_t>& tracks : layouts) {
            const DiscCrc whole = crcOfTracks(tracks, SIZE_MAX);
            EXPECT_TRUE(whole.complete());
            EXPECT_EQ(whole.crc(), expected) << tracks.size();
        }
        EXPECT_FALSE(crcOfTracks({4, 26, 14, discFrames - 44}, 1).complete());   // a track missing
    }
}

class RipChecksums : public DiscFixture {};

// Tracks ripped from an image: first, middle and last, with whipper's checksums of the same files.
TEST_F(RipChecksums, AccurateRipV1AndV2MatchWhipper)
{
    openDisc({400, 90, 300}, FrameContent::Tones);
    for (ReadMode mode : {ReadMode::Burst, ReadMode::Secure}) {
        SCOPED_TRACE(readModeName(mode).toStdString());
        QDir(path("out")).removeRecursively();
        CdRipRequest r = request(3, {1, 2, 3}, false, path("out"));
        r.read.mode = mode;
        RunContext context;
        const CdRunReport report = startCdConvert(r, context);
        ASSERT_EQ(report.complete, 3);
        for (int t = 1; t <= 3; ++t) {
            const QString wav = path(QStringLiteral("out/Track %1.wav").arg(t));
            const TrackChecks& checks = report.tracks[t - 1].checks;
            EXPECT_EQ(discid::hex8(checks.accurateRipV1), whipperChecksum(wav, "v1", t, 3)) << t;
            EXPECT_EQ(discid::hex8(checks.accurateRipV2), whipperChecksum(wav, "v2", t, 3)) << t;
            EXPECT_GT(checks.peak, 15900);   // the tones are at half scale
            EXPECT_LE(checks.peak, 16000);
        }
        EXPECT_TRUE(report.discCrcComplete);
        const QByteArray image = testtools::readFile(path("disc.bin"));
        const qsizetype skipped = DiscCrc::SkippedSamples * 4;
        EXPECT_EQ(report.discCrc, bitwiseCrc(reinterpret_cast<const uint8_t*>(image.constData()) + skipped,
                                             size_t(image.size() - 2 * skipped)));
    }
}

// Tables of contents: plain, a first track after a pre-gap, an enhanced CD (data track last).
TEST(DiscIds, MatchWhippersTableOfContents)
{
    const discid::DiscToc tocs[] = {
        tocOf({{0, true}, {15000, true}, {31234, true}}, 60000),
        tocOf({{182, true}, {20000, true}, {45000, true}, {70000, true}}, 99999),
        tocOf({{0, true}, {18000, true}, {40000, true}, {62000, false}}, 80000),
        tocOf({{33, true}, {18000, true}, {64000, false}}, 90000),
    };
    for (const discid::DiscToc& toc : tocs) {
        SCOPED_TRACE(discid::musicBrainzToc(toc).toStdString());
        const QJsonObject whipper = whipperIds(toc);
        const discid::AccurateRipIds ids = discid::accurateRipIds(toc);
        EXPECT_EQ(discid::hex8(ids.id1), whipper["id1"].toString());
        EXPECT_EQ(discid::hex8(ids.id2), whipper["id2"].toString());
        EXPECT_EQ(ids.path(), whipper["path"].toString());
        EXPECT_EQ(discid::hex8(discid::cddbId(toc)), whipper["cddb"].toString());
        EXPECT_EQ(discid::musicBrainzId(toc), whipper["musicbrainz"].toString());
    }
}

// libdiscid's and MusicBrainz's documented example disc: 22 tracks.
TEST(DiscIds, LibdiscidsExampleDisc)
{
    const uint32_t starts[] = {150, 9700, 25887, 39297, 53795, 63735, 77517, 94877, 107270, 123552, 135522,
                               148422, 161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932, 288750};
    discid::DiscToc toc;
    for (uint32_t s : starts)
        toc.tracks.push_back({int(toc.tracks.size()) + 1, s - 150, true});
    toc.leadOut = 303602 - 150;
    EXPECT_EQ(discid::musicBrainzId(toc), "xUp1F2NkfP8s8jaeFn_Av3jNEI4-");
    EXPECT_EQ(discid::hex8(discid::cddbId(toc)), "370fce16");
    EXPECT_TRUE(discid::musicBrainzToc(toc).startsWith("1 22 303602 150 9700 "));
}

// An enhanced CD (a data track after the audio) whose first track has a pre-gap: the last audio track
// skips AccurateRip's end samples, the data track is refused, the disc IDs count the data track as
// whipper does, and the pre-gap comes from the sheet's INDEX 00.
TEST_F(RipChecksums, AnEnhancedCdWithAFirstPregapMatchesWhipper)
{
    const QByteArray audio = testtools::counterFrames(0, 300);
    QFile bin(path("enhanced.bin")), sheet(path("enhanced.cue"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly) && sheet.open(QIODevice::WriteOnly));
    bin.write(audio);
    bin.write(QByteArray(100 * 2352, '\x5a'));   // the data track's frames
    bin.close();
    sheet.write("FILE \"enhanced.bin\" BINARY\n"
                "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:32\n"
                "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
                "  TRACK 03 MODE1/2352\n    INDEX 01 00:04:00\n");
    sheet.close();
    driveIndex = testtools::useDiscImages({path("enhanced.cue")});
    ASSERT_TRUE(drive.open(driveIndex)) << drive.errorString().toStdString();
    ASSERT_EQ(drive.tracks().size(), 3u);
    EXPECT_EQ(drive.tracks()[0].pregap, 32u);
    EXPECT_FALSE(drive.tracks()[2].isAudio);

    CdRipRequest r = request(3, {1, 2, 3}, false, path("out"));
    r.read.mode = ReadMode::Secure;
    RunContext context;
    const CdRunReport report = startCdConvert(r, context);
    EXPECT_EQ(report.complete, 2);
    EXPECT_EQ(report.failed, 1);   // the data track
    for (int t = 1; t <= 2; ++t) {
        const QString wav = path(QStringLiteral("out/Track %1.wav").arg(t));
        EXPECT_EQ(discid::hex8(report.tracks[t - 1].checks.accurateRipV1), whipperChecksum(wav, "v1", t, 2)) << t;
        EXPECT_EQ(discid::hex8(report.tracks[t - 1].checks.accurateRipV2), whipperChecksum(wav, "v2", t, 2)) << t;
    }
    EXPECT_TRUE(report.discCrcComplete);
    const QJsonObject whipper = whipperIds(discTocOf(drive.tracks()));
    EXPECT_EQ(report.accurateRipIds.path(), whipper["path"].toString());
    // (A data track this close to the start is no real second session: MusicBrainz's ID of an enhanced
    // CD is compared on a full-size table of contents in DiscIds.MatchWhippersTableOfContents.)
}

// Audio before track 1's INDEX 01 is ripped as track 0 when asked for and it is not silence: its file
// holds exactly those frames, and tracks 1 and 2 keep the checksums (whipper's) and the disc CRC of a
// rip without it. Silence there is left out.
TEST_F(RipChecksums, HiddenTrackOneAudioIsTrackZeroAndChangesNoOtherChecksum)
{
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "sound");
        const QByteArray hiddenFrames = silent ? QByteArray(40 * 2352, '\0') : testtools::counterFrames(0, 40);
        ASSERT_TRUE(testtools::writeFile(path("htoa.bin"), hiddenFrames + testtools::counterFrames(40, 200)));
        ASSERT_TRUE(testtools::writeFile(path("htoa.cue"), "FILE \"htoa.bin\" BINARY\n"
                                                           "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:40\n"
                                                           "  TRACK 02 AUDIO\n    INDEX 01 00:01:45\n"));
        driveIndex = testtools::useDiscImages({path("htoa.cue")});
        ASSERT_TRUE(drive.open(driveIndex)) << drive.errorString().toStdString();
        std::vector<CdRunReport> reports;
        for (bool withHidden : {false, true}) {
            QDir(path("out")).removeRecursively();
            CdRipRequest r = request(2, {1, 2}, false, path("out"));
            r.read.mode = ReadMode::Secure;
            r.ripHiddenTrack = withHidden;
            RunContext context;
            reports.push_back(startCdConvert(r, context));
        }
        const CdRunReport& plain = reports[0];
        const CdRunReport& report = reports[1];
        EXPECT_EQ(plain.hiddenTrack.status, HiddenTrack::NotAsked);
        EXPECT_EQ(report.hiddenTrack.frames, 40u);
        ASSERT_EQ(report.hiddenTrack.status, silent ? HiddenTrack::Silent : HiddenTrack::Ripped);
        ASSERT_EQ(report.tracks.size(), silent ? 2 : 3);
        EXPECT_EQ(report.complete, report.tracks.size());
        EXPECT_EQ(QFile::exists(path("out/Track 0.wav")), !silent);
        if (!silent) {
            EXPECT_EQ(report.tracks[0].number, 0);
            EXPECT_EQ(testtools::wavData(testtools::readFile(path("out/Track 0.wav"))), hiddenFrames);
            EXPECT_EQ(trackVerdict(report.tracks[0]), "hidden track, not in AccurateRip");
        }
        for (int t = 1; t <= 2; ++t) {
            const TrackChecks& checks = report.tracks[report.tracks.size() - 3 + t].checks;
            const QString wav = path(QStringLiteral("out/Track %1.wav").arg(t));
            EXPECT_EQ(discid::hex8(checks.accurateRipV1), whipperChecksum(wav, "v1", t, 2)) << t;
            EXPECT_EQ(discid::hex8(checks.accurateRipV2), whipperChecksum(wav, "v2", t, 2)) << t;
            EXPECT_EQ(checks.copyCrc, plain.tracks[t - 1].checks.copyCrc) << t;
        }
        EXPECT_TRUE(report.discCrcComplete);
        EXPECT_EQ(report.discCrc, plain.discCrc);
    }
}
