// The CUETools database's sums, parity and look-up: against the vectors of CUETools' own unit tests (the
// disc CRC and syndromes of the image its test helper generates, at offsets 0 and ±48, repaired after its
// random damage), TOC IDs published with the TOC strings they belong to, runs of damaged sectors up to and
// just beyond what the parity mends, and answers served by a loopback server, recorded-looking and hostile.
#include "cd/Checksums.h"
#include "cd/CtdbLookup.h"
#include "cd/CtdbParity.h"
#include "support/HttpTestServer.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

using namespace tonvera::cd;
namespace discid = tonvera::discid;
using testtools::HttpTestServer;

namespace {

using Audio = std::vector<uint8_t>;

// System.Random of .NET with a seed (Knuth's subtractive generator), which CUETools' test images come from.
class DotNetRandom {
public:
    explicit DotNetRandom(int seed)
    {
        int mj = Seed - (seed == INT_MIN ? INT_MAX : std::abs(seed)), mk = 1;
        m_a[55] = mj;
        for (int i = 1; i < 55; ++i) {
            const int ii = 21 * i % 55;
            m_a[ii] = mk;
            mk = mj - mk;
            if (mk < 0)
                mk += INT_MAX;
            mj = m_a[ii];
        }
        for (int k = 1; k < 5; ++k)
            for (int i = 1; i < 56; ++i) {
                m_a[i] -= m_a[1 + (i + 30) % 55];
                if (m_a[i] < 0)
                    m_a[i] += INT_MAX;
            }
    }
    int sample()
    {
        if (++m_next >= 56)
            m_next = 1;
        if (++m_nextP >= 56)
            m_nextP = 1;
        int v = m_a[m_next] - m_a[m_nextP];
        if (v == INT_MAX)
            --v;
        if (v < 0)
            v += INT_MAX;
        return m_a[m_next] = v;
    }
    int next(int min, int max) { return int(sample() * (1.0 / INT_MAX) * (double(max) - min)) + min; }

private:
    static constexpr int Seed = 161803398;
    int m_a[56] = {};
    int m_next = 0, m_nextP = 21;
};

// CUETools' test image: the bytes of System.Random(seed) from sample frame `offset` on, and its damage:
// `errors` frames picked by a second generator of the same seed, each byte flipped by a third.
Audio cueToolsImage(int seed, uint64_t offset, uint64_t samples, int errors = 0)
{
    DotNetRandom noise(seed);
    for (uint64_t i = 0; i < offset * 4; ++i)
        noise.sample();
    Audio audio(samples * 4);
    for (uint8_t& b : audio)
        b = uint8_t(noise.sample());
    DotNetRandom pick(seed), flip(seed);
    std::vector<int> at(static_cast<size_t>(errors));
    for (int& e : at)
        e = pick.next(0, int(samples));
    std::sort(at.begin(), at.end());
    for (int e : at)
        for (int i = 0; i < 4; ++i)
            audio[size_t(e) * 4 + size_t(i)] ^= uint8_t(flip.next(1, 255));
    return audio;
}

// zlib's CRC-32, a byte at a time.
uint32_t plainCrc(const uint8_t* p, size_t n)
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? (c >> 1) ^ 0xEDB88320 : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFF;
    while (n--)
        c = table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t crcOfFrames(const Audio& audio, uint64_t from, uint64_t to)
{
    return from < to ? plainCrc(audio.data() + from * 4, size_t(to - from) * 4) : 0;
}

// Sums of the audio fed in blocks of uneven sizes, to cross every boundary on the way.
CtdbChecksums sumsOf(const Audio& audio, std::vector<uint64_t> starts, bool parity, int offset = 0)
{
    CtdbChecksums sums(audio.size() / 4, std::move(starts), parity, offset);
    static constexpr size_t Blocks[] = {4099, 588, 1, 10000, 5880};
    for (size_t at = 0, i = 0; at < audio.size(); ++i) {
        const size_t bytes = std::min(Blocks[i % 5] * 4, audio.size() - at);
        sums.add(audio.data() + at, bytes);
        at += bytes;
    }
    return sums;
}

void repairInBlocks(const CtdbRepairPlan& plan, Audio& audio)
{
    for (size_t frame = 0; frame < audio.size() / 4; frame += 7001) {
        const size_t frames = std::min<size_t>(7001, audio.size() / 4 - frame);
        applyCtdbRepair(plan, frame, audio.data() + frame * 4, frames * 4);
    }
}

// The first `columns` columns' syndromes the way CUETools writes them: row by row.
QByteArray firstColumns(const CtdbSyndromes& s, int columns)
{
    CtdbSyndromes part{s.npar, columns, {s.values.begin(), s.values.begin() + columns * s.npar}};
    return ctdbSyndromeBytes(part);
}

QByteArray parityBytes(const std::vector<uint16_t>& words, size_t count)
{
    QByteArray bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += char(words[i] & 0xFF), bytes += char(words[i] >> 8);
    return bytes;
}

discid::DiscToc tocOf(const char* text)
{
    discid::DiscToc toc;
    QString why;
    EXPECT_TRUE(parseCtdbToc(QString::fromLatin1(text), &toc, &why)) << text << ": " << why.toStdString();
    return toc;
}

} // namespace

TEST(Ctdb, GaloisFieldOfTheParity)
{
    const Gf16& gf = Gf16::instance();
    // α generates the whole group: every nonzero element has one logarithm, and one inverse.
    for (int a = 1; a <= Gf16::Order; ++a) {
        ASSERT_EQ(gf.alphaPow(gf.log(uint16_t(a))), a);
        ASSERT_EQ(gf.mul(uint16_t(a), gf.div(1, uint16_t(a))), 1) << a;
    }
    EXPECT_EQ(gf.alphaPow(Gf16::Order), 1);
    EXPECT_EQ(gf.alphaPow(16), 0x100B);   // x^16 reduced by the polynomial
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) {
        const auto a = uint16_t(random.bounded(65536)), b = uint16_t(random.bounded(65536)),
                   c = uint16_t(random.bounded(65536));
        ASSERT_EQ(gf.mul(a, b), gf.mul(b, a));
        ASSERT_EQ(gf.mul(gf.mul(a, b), c), gf.mul(a, gf.mul(b, c)));
        ASSERT_EQ(gf.mul(a, b ^ c), gf.mul(a, b) ^ gf.mul(a, c));
        if (b) {
            ASSERT_EQ(gf.mul(gf.div(a, b), b), a);
        }
    }
    // CUETools' GF(2^16) convolutions of (1 2 3) and (4 3 2), and of (1 2 3) and (4 - 2), in logarithms.
    EXPECT_EQ(gf.log(gf.alphaPow(4) ^ gf.alphaPow(6)), 33657);
    EXPECT_EQ(gf.log(gf.alphaPow(3) ^ gf.alphaPow(5) ^ gf.alphaPow(7)), 33184);
    EXPECT_EQ(gf.log(gf.alphaPow(3) ^ gf.alphaPow(7)), 1774);
}

// CUETools' parity test: a 9801-sector disc of System.Random(2423) from frame 32 * 588 on; its CRC, the
// syndromes of its first four columns at offsets 0, +48 and -48 for 4, 8 and 16 symbols, the parity of
// its first columns, and the image with 2940 random frames damaged, repaired.
TEST(Ctdb, CueToolsParityVectors)
{
    constexpr int Seed = 2423;
    constexpr uint64_t Samples = 9801 * 588, Start = 32 * 588;
    const Audio image = cueToolsImage(Seed, Start, Samples);
    struct Case {
        int offset;
        const char* syndromes;   // 16 symbols of 4 columns
    };
    const Case cases[] = {
        {0, "DP5e7sS+kHjtAEb/o599As2tA3puoW+wuWA5hT1cZxCBRs0bU7Ow3jyLb97/pW1Yjt6H3pph7zKa+hFsT6Wct1r7IciaQ8QUhvzxCof3sJEnJZERL/LnLGrfbjkmdw6wZ0PJjSD5cmwGKFvLpslT/OYwc5M3fbmmFmVDJWRvQdE="},
        {48, "x5gK5qlKM0HjrEEWOVHQX5VRqD0FtDWGqO/JP2ArcdR0yxE04pdR6B06J3iXbKv9CghrqvNiq+AlMAVWr/pm7bp5s3s+v5Bo3oYpQymmtd0FDKaZ4GQhi9yDu0Vm22j0Cllf5fLPFixhRMCBN/3S3t8IeHtVfmo5Vw0icN7OTHo="},
        {-48, "wDLTEG5XPVhGlH8fuucGl8St2G/jGLyN3dByVGzOWeZ0CzI1M9jJq4DLj8A3XsMh8u80yvCq36SHXU+iO5cpVcfyiu08pqO1PjPUynqQa/aOcjbFhwjaEZePD42rQCBVdhViBeBEYzMhCTKroorw/Tt0AFC+NlRCMOsUmzSlsRU="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const CtdbChecksums sums = sumsOf(image, {0}, true, c.offset);
        ASSERT_TRUE(sums.complete());
        const QByteArray expected = QByteArray::fromBase64(c.syndromes);
        for (int npar : {4, 8, 16})
            EXPECT_EQ(firstColumns(sums.syndromes(npar), 4).toBase64(), expected.left(npar * 2 * 4).toBase64()) << npar;
    }

    const CtdbChecksums sums = sumsOf(image, {0}, true);
    EXPECT_EQ(sums.crc(), 377539636u);
    EXPECT_EQ(sums.trackCrcs(), std::vector<uint32_t>{377539636u});
    EXPECT_EQ(sums.crc(), crcOfFrames(image, CtdbStride / 2, Samples - CtdbLayout(Samples).lastStride / 2));
    // The parity of codes of 8 and 16 symbols; the encoder's own parity is that of 16.
    const std::vector<uint16_t> parity8 = ctdbParityFromSyndromes(sums.syndromes(8));
    const std::vector<uint16_t> parity16 = ctdbParityFromSyndromes(sums.syndromes(16));
    EXPECT_EQ(parityBytes(parity8, 32).toBase64(),
              "jvR9QJ1cSWpqbyP0I0tBrBkQRjCDTDDQkttZGj14ROvsXyg+AnnxVKxL7gwLZbrQmTw5ZPps1Q3744g94qaOOQ==");
    EXPECT_EQ(parityBytes(parity16, 32).toBase64(),
              "gwln1GxlYWH/Jn74PreMLv4aFF2glkScSWVFlxMBx94v5D3/3wPx+2guRLquED0s9tOFikPLiSnAv0Xq8aIQ6Q==");
    for (int c = 0; c < CtdbStride; ++c)
        ASSERT_TRUE(std::equal(parity16.begin() + c * 16, parity16.begin() + c * 16 + 16, sums.parity(c))) << c;
    EXPECT_EQ(ctdbSyndromesFromParity(parity8, 8).values, sums.syndromes(8).values);
    CtdbSyndromes back;
    QString why;
    ASSERT_TRUE(ctdbSyndromesFromBytes(ctdbSyndromeBytes(sums.syndromes(16)), 16, CtdbStride, &back, &why));
    EXPECT_EQ(back.values, sums.syndromes(16).values);

    // The damaged image differs; the parity of 16 symbols finds every damaged word the sums cover and
    // mends it (damage in the first and last strides, outside every sum, stays).
    Audio damaged = cueToolsImage(Seed, Start, Samples, CtdbStride / 4);
    const CtdbChecksums damagedSums = sumsOf(damaged, {0}, true);
    EXPECT_NE(damagedSums.crc(), 377539636u);
    const CtdbRepairPlan plan = planCtdbRepair(damagedSums, sums.syndromes(16), 377539636u);
    ASSERT_EQ(plan.outcome, CtdbRepairPlan::Repairable) << plan.why.toStdString();
    EXPECT_EQ(plan.repairedCrc, 377539636u);
    EXPECT_GT(plan.corrections.size(), 5800u);
    repairInBlocks(plan, damaged);
    const size_t from = sums.messageBegin() * 2, to = sums.messageEnd() * 2;
    EXPECT_TRUE(std::equal(damaged.begin() + from, damaged.begin() + to, image.begin() + from));
    EXPECT_FALSE(damaged == image);
    EXPECT_EQ(sumsOf(damaged, {0}, false).crc(), 377539636u);
    EXPECT_EQ(planCtdbRepair(sums, sums.syndromes(16), 377539636u).outcome, CtdbRepairPlan::Matches);
}

// A run of damaged sectors leaves at most npar / 2 damaged words in each column: up to 40 sectors with 8
// symbols and 80 with 16 are mended exactly; a sector more is refused and nothing is to change.
TEST(Ctdb, DamagedSectorRunsAreMendedUpToTheParityAndRefusedBeyond)
{
    const std::vector<uint64_t> starts = {0, 400 * 588, 1100 * 588};
    const Audio clean = cueToolsImage(77, 0, 1757 * 588);   // message: sectors 10 to 1740
    const CtdbChecksums cleanSums = sumsOf(clean, starts, true);
    const uint32_t entryCrc = cleanSums.crc();
    // The entry's parity file as the database serves it, of 16 symbols; an entry of fewer reads its first rows.
    const QByteArray parityFile = ctdbSyndromeBytes(cleanSums.syndromes(16));
    CtdbEntry entry;
    entry.npar = 16;
    entry.stride = CtdbStride / 2;
    const std::vector<uint16_t> all = cleanSums.syndromes(16).values;
    entry.syndrome.assign(all.begin(), all.begin() + 16);
    struct Case {
        int npar;
        uint64_t firstSector, sectors;
        bool mended;
    };
    const Case cases[] = {
        {8, 10, 40, true}, {8, 523, 40, true}, {8, 523, 41, false},
        {16, 999, 80, true}, {16, 999, 81, false}, {4, 1700, 20, true}, {4, 1700, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.npar << " symbols, " << c.sectors << " sectors from " << c.firstSector);
        CtdbSyndromes syndromes;
        QString why;
        ASSERT_TRUE(ctdbEntrySyndromes(entry, parityFile.left(c.npar * CtdbParityRowBytes), c.npar, &syndromes, &why))
            << why.toStdString();
        Audio audio = clean;
        for (size_t i = c.firstSector * 2352; i < (c.firstSector + c.sectors) * 2352; ++i)
            audio[i] ^= 0xA5;
        const CtdbRepairPlan plan = planCtdbRepair(sumsOf(audio, starts, true), syndromes, entryCrc);
        if (!c.mended) {
            EXPECT_EQ(plan.outcome, CtdbRepairPlan::NotRepairable);
            EXPECT_TRUE(plan.corrections.empty());
            EXPECT_FALSE(plan.why.isEmpty());
            continue;
        }
        ASSERT_EQ(plan.outcome, CtdbRepairPlan::Repairable) << plan.why.toStdString();
        EXPECT_EQ(plan.samplesChanged(), c.sectors * 588);
        repairInBlocks(plan, audio);
        EXPECT_TRUE(audio == clean);
        EXPECT_EQ(sumsOf(audio, starts, false).crc(), entryCrc);
    }

    // The same file served by the database: fetched whole, read for 8 symbols; a missing file, another
    // disc's and an entry without one are refused with a reason.
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    CtdbSource source;
    source.address = server.address();
    server.serve("/parity/1", {200, parityFile});
    QByteArray otherDisc = parityFile;
    otherDisc[1] = char(otherDisc[1] ^ 0x40);
    server.serve("/parity/2", {200, otherDisc});
    for (const char* file : {"/parity/1", "/parity/2", "/parity/3", ""}) {
        entry.parityFile = QString::fromLatin1(file);
        CtdbSyndromes fetched;
        QString fetchWhy;
        const bool ok = fetchCtdbSyndromes(entry, source, 8, &fetched, &fetchWhy);
        EXPECT_EQ(ok, entry.parityFile == "/parity/1") << file << ": " << fetchWhy.toStdString();
        if (ok) {
            EXPECT_EQ(fetched.values, cleanSums.syndromes(8).values);
        } else {
            EXPECT_FALSE(fetchWhy.isEmpty());
        }
    }

    // A parity file of another disc, or too short, is not taken for the entry's.
    CtdbSyndromes syndromes;
    QString why;
    QByteArray other = parityFile;
    other[0] = char(other[0] ^ 1);
    EXPECT_FALSE(ctdbEntrySyndromes(entry, other, 8, &syndromes, &why));
    EXPECT_FALSE(ctdbEntrySyndromes(entry, parityFile.left(8 * CtdbParityRowBytes - 1), 8, &syndromes, &why));
    // Sums without parity, or an entry's parity of an unknown form, repair nothing.
    EXPECT_EQ(planCtdbRepair(sumsOf(clean, starts, false), cleanSums.syndromes(8), entryCrc).outcome,
              CtdbRepairPlan::NotRepairable);
    EXPECT_EQ(planCtdbRepair(cleanSums, CtdbSyndromes{8, 3, std::vector<uint16_t>(24)}, entryCrc).outcome,
              CtdbRepairPlan::NotRepairable);
    // Audio that agrees with the parity but not with the CRC is another version of the disc.
    EXPECT_EQ(planCtdbRepair(cleanSums, cleanSums.syndromes(8), entryCrc ^ 1).outcome, CtdbRepairPlan::NotRepairable);
}

// The disc's CRC leaves out its first 10 sectors and its last 10 to 19; the tracks' CRCs split it at their
// starts, shifted with the offset. On a disc of whole strides it is the CRC Checksums builds from tracks.
TEST(Ctdb, DiscAndTrackCrcs)
{
    const Audio audio = cueToolsImage(5, 0, 1757 * 588);
    const std::vector<uint64_t> starts = {0, 400 * 588, 1100 * 588};
    const uint64_t samples = audio.size() / 4, end = samples - (CtdbStride + 2 * samples % CtdbStride) / 2;
    ASSERT_EQ(end, samples - 17 * 588);
    for (int offset : {0, 48, -48, CtdbChecksums::MaxOffset}) {
        SCOPED_TRACE(offset);
        const CtdbChecksums sums = sumsOf(audio, starts, false, offset);
        const uint64_t from = CtdbStride / 2 + offset, to = end + offset;
        EXPECT_EQ(sums.crc(), crcOfFrames(audio, from, to));
        const std::vector<uint32_t> expected = {crcOfFrames(audio, from, starts[1] + offset),
                                                crcOfFrames(audio, starts[1] + offset, starts[2] + offset),
                                                crcOfFrames(audio, starts[2] + offset, to)};
        EXPECT_EQ(sums.trackCrcs(), expected);
    }

    const Audio whole(audio.begin(), audio.begin() + 1750 * 2352);
    DiscCrc disc(whole.size() / 4);
    const uint64_t ends[] = {400 * 588, 1100 * 588, 1750 * 588};
    for (size_t t = 0; t < 3; ++t) {
        const uint64_t first = t ? ends[t - 1] : 0;
        const DiscCrc::Span part = disc.countedPart(first, ends[t] - first);
        disc.addTrack(first, ends[t] - first, crcOfFrames(whole, first + part.from, first + part.to));
    }
    ASSERT_TRUE(disc.complete());
    EXPECT_EQ(sumsOf(whole, starts, false).crc(), disc.crc());
}

// TOC strings and IDs published with each other (plain discs, enhanced discs, hidden track one audio).
TEST(Ctdb, TocStringsAndIds)
{
    struct Case {
        const char* toc;
        const char* id;
    };
    const Case cases[] = {
        {"0:11413:25024:45713:55220", "VukMWWItblELRM.CEFpXxw0FlME-"},
        {"0:15047:30797:45995:60397:78942:94607:108395:125382:146117:162905:177397:194782:-220352:332850",
         "gmEsiU5wvQFA1Nq9YE_posiwgK8-"},
        {"32:15437:31705:45607:58345:70022:88015:95562:110147:123075:133987:144742:153945:164312:170700:191697:"
         "200987:211157:223797:233685:244447:251252:264720:270952:-297682:320565",
         "sBOUSHYC0oLdQZtAEQcmnc3V3Ak-"},
        {"32:21180:25110:39232:57730:76330:79185:82515:96282:105612:110650:124772:141292:149317:159710:172327:180325",
         "iL4EZ56YD5WmG..M4v5qzPG0cFY-"},
    };
    for (const Case& c : cases) {
        const discid::DiscToc toc = tocOf(c.toc);
        EXPECT_EQ(ctdbTocString(toc), QLatin1String(c.toc));
        EXPECT_EQ(ctdbTocId(toc), QLatin1String(c.id)) << c.toc;
    }

    // An enhanced disc built as the drive reports it: the audio ends 11400 frames before the data track.
    discid::DiscToc enhanced;
    enhanced.tracks = {{1, 0, true}, {2, 20000, true}, {3, 40000, false}};
    enhanced.leadOut = 60000;
    EXPECT_EQ(ctdbTocString(enhanced), "0:20000:-40000:60000");
    const CtdbAudio audio = ctdbAudio(enhanced);
    EXPECT_EQ(audio.samples, uint64_t(40000 - 11400) * 588);
    EXPECT_EQ(audio.trackStarts, (std::vector<uint64_t>{0, 20000 * 588}));
    // A data track first, and hidden track one audio before the first track's start: neither is audio.
    EXPECT_EQ(ctdbTocString(tocOf("-0:15000:30000:45000")), "-0:15000:30000:45000");
    EXPECT_EQ(ctdbAudio(tocOf("-0:15000:30000:45000")).samples, uint64_t(30000) * 588);
    EXPECT_EQ(ctdbAudio(tocOf("32:21180:25110")).samples, uint64_t(25110 - 32) * 588);
    EXPECT_TRUE(ctdbTocId(tocOf("-0:15000")).isEmpty());

    for (const char* bad : {"", "12", "0:", "0:abc:300", "0:300:200", "0:200:-300", "0:+5:300", "0:1 2:300",
                            "-:300", "0:99999999:100000000"}) {
        discid::DiscToc toc;
        QString why;
        EXPECT_FALSE(parseCtdbToc(QString::fromLatin1(bad), &toc, &why)) << bad;
        EXPECT_FALSE(why.isEmpty());
    }
    discid::DiscToc toc;
    QString why;
    EXPECT_FALSE(parseCtdbToc(QString(QStringLiteral("1:")).repeated(101) + QStringLiteral("2"), &toc, &why));
}

TEST(Ctdb, LookupAndParityAddresses)
{
    const discid::DiscToc toc = tocOf("0:11413:25024:45713:55220");
    EXPECT_EQ(ctdbLookupUrl("http://127.0.0.1:8080/ctdb/", toc).toString(),
              "http://127.0.0.1:8080/ctdb/lookup2.php?version=3&ctdb=1&fuzzy=1&metadata=none&toc=0:11413:25024:45713:55220");
    const QString address = QStringLiteral("http://db.example/");
    EXPECT_EQ(ctdbParityUrl(address, "/parity/113068").toString(), "http://db.example/parity/113068");
    EXPECT_EQ(ctdbParityUrl(address, "http://p.example/113068").toString(), "http://p.example/113068");
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://p.example/1", "113068"})
        EXPECT_TRUE(ctdbParityUrl(address, QString::fromLatin1(bad)).isEmpty()) << bad;
    EXPECT_EQ(ctdbParityRange(0, 4).header(), "bytes=0-94079");
    EXPECT_EQ(ctdbParityRange(4, 8).header(), "bytes=94080-188159");
    EXPECT_EQ(ctdbParityRange(8, 16).header(), "bytes=188160-376319");
}

namespace {

const char* const RecordedAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<ctdb xmlns="http://db.cuetools.net/ns/mmd-1.0#" xmlns:ext="http://db.cuetools.net/ns/ext-1.0#">
 <entry confidence="896" crc32="13f525de" hasparity="http://p.cuetools.net/113068" id="113068" npar="16" stride="5880" syndrome="HI0I8cxLz56i0JeEyXcrAKXVs/JFVwngnkaZ8a3jO58=" toc="0:24159:127166:278762:309864" trackcrcs="40c5dc10 65dfcc8a 1ef7b539 d21a8789"/>
 <entry confidence="3" crc32="5701aff0" hasparity="/parity/8888389" id="8888389" npar="8" stride="5880" syndrome="t8QZhJ3lAyZZZkSjASM7xA==" toc="0:24159:127166:278762:309864" trackcrcs="ca4cb88d 3fa34037 3df63007"/>
 <entry confidence="1" crc32="81ae880d" id="1867848" npar="8" parity="zqlFbO8Nfi1SnryIl2O2rw==" stride="5880" toc="0:24159:127166:278762:309864" trackcrcs="bb450280 c458b0b1 68919243 7569f562"/>
 <entry confidence="1" crc32="00000001" id="7" npar="8" stride="5880" syndrome="t8QZhJ3lAyZZZkSjASM7xA=="/>
 <metadata/>
</ctdb>
)";

// The answer with the first entry's attribute `name="value"` replaced by `replacement` (empty: removed).
QByteArray withAttribute(const char* name, const QByteArray& replacement)
{
    QByteArray xml(RecordedAnswer);
    const qsizetype at = xml.indexOf(QByteArray(" ") + name + "=\"");
    const qsizetype end = xml.indexOf('"', xml.indexOf('"', at) + 1);
    return xml.replace(at, end + 1 - at, replacement.isEmpty() ? QByteArray() : " " + replacement);
}

} // namespace

TEST(Ctdb, AnswersParseAndHostileOnesAreRefused)
{
    std::vector<CtdbEntry> entries;
    QString why;
    ASSERT_TRUE(parseCtdbAnswer(RecordedAnswer, &entries, &why)) << why.toStdString();
    ASSERT_EQ(entries.size(), 3u);   // the entry without a toc is skipped
    const CtdbEntry& best = entries[0];
    EXPECT_EQ(best.id, "113068");
    EXPECT_EQ(best.crc, 0x13f525deu);
    EXPECT_EQ(best.confidence, 896);
    EXPECT_EQ(best.npar, 16);
    EXPECT_EQ(best.stride, 5880);
    EXPECT_EQ(best.parityFile, "http://p.cuetools.net/113068");
    ASSERT_EQ(best.syndrome.size(), 16u);
    EXPECT_EQ(best.syndrome[0], 0x8D1C);
    EXPECT_EQ(best.syndrome[15], 0x9F3B);
    EXPECT_EQ(best.trackCrcs, (std::vector<uint32_t>{0x40c5dc10, 0x65dfcc8a, 0x1ef7b539, 0xd21a8789}));
    EXPECT_EQ(ctdbTocString(best.toc), "0:24159:127166:278762:309864");
    EXPECT_EQ(ctdbParityUrl("http://db.example", entries[1].parityFile).toString(), "http://db.example/parity/8888389");
    EXPECT_TRUE(entries[1].trackCrcs.empty());   // three CRCs for four tracks: none kept
    EXPECT_EQ(entries[1].syndrome.size(), 8u);
    // An older entry's parity of 8 symbols stands for its syndromes.
    const QByteArray parity = QByteArray::fromBase64("zqlFbO8Nfi1SnryIl2O2rw==");
    const CtdbSyndromes fromParity{8, 1, entries[2].syndrome};
    EXPECT_EQ(parityBytes(ctdbParityFromSyndromes(fromParity), 8), parity);

    QByteArray entity = "<?xml version=\"1.0\"?><!DOCTYPE ctdb [<!ENTITY a \"aaaaaaaaaa\">";
    for (char e = 'b'; e <= 'j'; ++e)
        entity += QByteArray("<!ENTITY ") + e + " \"" + QByteArray("&") + char(e - 1) + ";" + QByteArray("&") + char(e - 1) + ";\">";
    entity += "]><ctdb><entry id=\"&j;\"/></ctdb>";
    QByteArray many = "<ctdb>";
    for (int i = 0; i < 1001; ++i)
        many += "<entry id=\"1\" crc32=\"1\" confidence=\"1\" npar=\"8\" stride=\"5880\" syndrome=\"t8QZhJ3lAyZZZkSjASM7xA==\" toc=\"0:100\"/>";
    many += "</ctdb>";
    const QByteArray hostile[] = {
        "not xml at all",
        QByteArray(RecordedAnswer).left(300),
        entity,
        "<html><entry id=\"1\"/></html>",
        many,
        "<ctdb>" + QByteArray(5 << 20, ' ') + "</ctdb>",
        withAttribute("crc32", {}),
        withAttribute("crc32", "crc32=\"xyz\""),
        withAttribute("crc32", "crc32=\"113f525de\""),
        withAttribute("confidence", "confidence=\"-3\""),
        withAttribute("npar", "npar=\"0\""),
        withAttribute("npar", "npar=\"sixteen\""),
        withAttribute("stride", {}),
        withAttribute("id", "id=\"\""),
        withAttribute("syndrome", {}),
        withAttribute("syndrome", "syndrome=\"!!not base64!!\""),
        withAttribute("syndrome", "syndrome=\"t8QZhJ3lAyZZZkSjASM7xA==\""),   // 8 words where 16 are due
        withAttribute("syndrome", "syndrome=\"" + QByteArray(3000, 'A') + "\""),
        withAttribute("toc", "toc=\"0:300:200\""),
        withAttribute("toc", "toc=\"garbage\""),
    };
    for (const QByteArray& xml : hostile) {
        entries.assign(1, CtdbEntry());
        why.clear();
        EXPECT_FALSE(parseCtdbAnswer(xml, &entries, &why)) << xml.left(200).toStdString();
        EXPECT_TRUE(entries.empty());
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(Ctdb, LookupAgainstALoopbackServer)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const discid::DiscToc toc = tocOf("0:24159:127166:278762:309864");
    const QString path = QStringLiteral("/ctdb/lookup2.php?version=3&ctdb=1&fuzzy=1&metadata=none&toc=0:24159:127166:278762:309864");
    struct Case {
        HttpTestServer::Response response;
        CtdbLookup::Outcome outcome;
        size_t entries;
        const char* why;
    };
    const Case cases[] = {
        {{200, RecordedAnswer}, CtdbLookup::Found, 3, ""},
        {{404, "Not Found"}, CtdbLookup::NotInDatabase, 0, ""},
        {{200, "<ctdb/>"}, CtdbLookup::NotInDatabase, 0, ""},
        {{500, "oops"}, CtdbLookup::Unavailable, 0, "HTTP 500"},
        {{200, "<ctdb><entry"}, CtdbLookup::Unavailable, 0, "not well-formed"},
    };
    for (const Case& c : cases) {
        server.serve(path, c.response);
        CtdbSource source;
        source.address = server.address() + "/ctdb";
        const CtdbLookup lookup = lookUpCtdb(toc, source);
        EXPECT_EQ(lookup.outcome, c.outcome) << lookup.why.toStdString();
        EXPECT_EQ(lookup.entries.size(), c.entries);
        EXPECT_TRUE(lookup.why.contains(QLatin1String(c.why))) << lookup.why.toStdString();
        EXPECT_EQ(server.requestedPaths().last(), path);
    }
    CtdbSource nobody;
    nobody.address = QStringLiteral("http://127.0.0.1:9");
    const CtdbLookup offline = lookUpCtdb(toc, nobody);
    EXPECT_EQ(offline.outcome, CtdbLookup::Unavailable);
    EXPECT_TRUE(offline.why.startsWith("no network")) << offline.why.toStdString();
}
