#include "RipTestSupport.h"

#include "cd/CdConvert.h"
#include "cd/RipFlags.h"
#include "cd/modLAME.h"
#include "components/lame/LameEnc.h"
#include "support/Tools.h"

#include <QDir>

#include <cstring>

using namespace tonvera::cd;
using settings::EncoderValues;
using testtools::FrameContent;

namespace {

QByteArray bytesOf(const lame_enc::BE_CONFIG& c) { return QByteArray(reinterpret_cast<const char*>(&c), sizeof c); }

// The 331 bytes as a table of (offset, 32-bit value); every other byte zero.
QByteArray configBytes(std::initializer_list<std::pair<int, int32_t>> fields)
{
    QByteArray b(331, '\0');
    for (const auto& [at, value] : fields)
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(uint32_t(value) >> (8 * i));
    return b;
}

} // namespace

TEST(EncoderConfig, BytesForTheStartupOptionsAndForStudio320WithCrc)
{
    EXPECT_EQ(bytesOf(BuildEncoderConfig(EncoderValues::startValues())),
              configBytes({{0, 256}, {4, 1}, {8, 331}, {12, 44100}, {20, 1}, {24, 160}, {32, 0}, {36, 1}, {80, -1}}));
    EncoderValues studio = EncoderValues::startValues();
    studio.qualityIndex = 9;
    studio.bitrateText = "320";
    studio.crc = true;
    EXPECT_EQ(bytesOf(BuildEncoderConfig(studio)),
              configBytes({{0, 256}, {4, 1}, {8, 331}, {12, 44100}, {20, 1}, {24, 320}, {32, 10000}, {36, 1}, {52, -1},
                           {80, -1}}));
    EncoderValues flags;   // as after the OptionsWindow window's Close: no entry, the design text
    flags.bitrateText = "cmbBitrate";
    flags.copyright = flags.original = flags.private_ = true;
    const lame_enc::BE_CONFIG c = BuildEncoderConfig(flags);
    EXPECT_EQ(c.bPrivate, -1);
    EXPECT_EQ(c.bCopyright, -1);
    EXPECT_EQ(c.bOriginal, -1);
    EXPECT_EQ(c.bCRC, 0);
    EXPECT_EQ(c.nPreset, 0);
    EXPECT_EQ(c.dwBitrate, 0u);

    const int32_t presets[] = {1, 0, 2, 3, 1000, 6000, 7000, 8000, 9000, 10000};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(PresetForQuality(i), presets[i]) << i;
    EXPECT_EQ(PresetForQuality(-1), 0);
}

TEST(EncoderConfig, BitrateTextReachesTheRecord)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"160", 160}, {"128kbps", 128}, {"  96 k", 96}, {"cmbBitrate", 0}, {"", 0}, {"k128", 0},
        {"128.5", 128}, {"129.5", 130}, {"127.7", 128}, {"-5", uint32_t(-5)}, {"99999999999", 0},
    };
    for (const auto& [text, value] : cases) {
        EncoderValues values = EncoderValues::startValues();
        values.bitrateText = text;
        EXPECT_EQ(BuildEncoderConfig(values).dwBitrate, value) << text;
    }
}

TEST(EncoderConfig, LameErrorTexts)
{
    const char* texts[] = {"No Error", "Invalid format", "Invalid format parameters", "No more handles",
                           "Invalid handle", "Buffer too small", ""};
    for (uint32_t code = 0; code < 7; ++code)
        EXPECT_EQ(modLAME::LameErrorText(code), texts[code]) << code;
}

// The four flags reach every frame header; the bit rate and mode are constant.
TEST(EncoderConfig, HeaderFlagsInTheEncodedFrames)
{
    using namespace lame_enc;
    const std::pair<const char*, std::function<void(EncoderValues&)>> cases[] = {
        {"none", [](EncoderValues&) {}},
        {"all", [](EncoderValues& o) { o.crc = o.copyright = o.original = o.private_ = true; }},
    };
    for (const auto& [name, set] : cases) {
        EncoderValues options = EncoderValues::startValues();
        options.bitrateText = "128";
        set(options);
        const BE_CONFIG config = BuildEncoderConfig(options);
        uint32_t samples = 0, size = 0;
        HBE_STREAM stream = 0;
        ASSERT_EQ(beInitStream(&config, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
        std::vector<uint8_t> out(size), mp3;
        std::vector<int16_t> silence(1176, 0);
        for (int frame = 0; frame < 20; ++frame) {
            uint32_t bytes = 0;
            ASSERT_EQ(beEncodeChunk(stream, 1176, silence.data(), out.data(), &bytes), BE_ERR_SUCCESSFUL);
            mp3.insert(mp3.end(), out.begin(), out.begin() + bytes);
        }
        uint32_t bytes = 0;
        EXPECT_EQ(beDeinitStream(stream, out.data(), &bytes), BE_ERR_SUCCESSFUL);
        mp3.insert(mp3.end(), out.begin(), out.begin() + bytes);
        EXPECT_EQ(beCloseStream(stream), BE_ERR_SUCCESSFUL);
        EXPECT_EQ(beCloseStream(stream), BE_ERR_INVALID_HANDLE);
        ASSERT_GE(mp3.size(), 4u);
        const bool all = options.crc;
        EXPECT_EQ(mp3[0], 0xFF) << name;
        EXPECT_EQ(mp3[1], all ? 0xFA : 0xFB) << name;   // MPEG-1 layer III, protection bit 0 = CRC
        EXPECT_EQ(mp3[2] >> 4, 9) << name;               // 128 kbit/s
        EXPECT_EQ((mp3[2] >> 2) & 3, 0) << name;         // 44100 Hz
        EXPECT_EQ(mp3[2] & 1, all ? 1 : 0) << name;      // private
        EXPECT_EQ(mp3[3] >> 6, 1) << name;               // joint stereo
        EXPECT_EQ((mp3[3] >> 3) & 1, all ? 1 : 0) << name;   // copyright
        EXPECT_EQ((mp3[3] >> 2) & 1, all ? 1 : 0) << name;   // original
    }
}

TEST(EncoderConfig, StreamRejectsWhatItDoesNotEncode)
{
    using namespace lame_enc;
    const std::pair<std::function<void(BE_CONFIG&)>, BE_ERR> cases[] = {
        {[](BE_CONFIG& c) { c.dwConfig = 0; }, BE_ERR_INVALID_FORMAT},
        {[](BE_CONFIG& c) { c.dwBitrate = 150; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {[](BE_CONFIG& c) { c.dwSampleRate = 12345; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {[](BE_CONFIG& c) { c.nMode = 7; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {[](BE_CONFIG& c) { c.nPreset = 4; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {[](BE_CONFIG& c) { c.dwBitrate = 0; }, BE_ERR_SUCCESSFUL},   // the encoder's own default
    };
    for (const auto& [change, expected] : cases) {
        BE_CONFIG config = BuildEncoderConfig(EncoderValues::startValues());
        change(config);
        uint32_t samples = 0, size = 0;
        HBE_STREAM stream = 0;
        EXPECT_EQ(beInitStream(&config, &samples, &size, &stream), expected);
        if (expected == BE_ERR_SUCCESSFUL) {
            EXPECT_EQ(beCloseStream(stream), BE_ERR_SUCCESSFUL);
        }
    }
    uint32_t bytes = 0;
    uint8_t out[16];
    int16_t in[2] = {};
    EXPECT_EQ(beEncodeChunk(12345, 2, in, out, &bytes), BE_ERR_INVALID_HANDLE);
}

TEST(CdConvertNames, TrackFilePathStaysInTheFolder)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/music/out", "Track 1", "/music/out/Track 1.mp3"},
        {"/music/out/", "My Song", "/music/out/My Song.mp3"},
        {"/", "Track 1", "/Track 1.mp3"},
        {"/music", "../../etc/passwd", "/music/.._.._etc_passwd.mp3"},
        {"/music", "..", "/music/__.mp3"},
        {"/music", "a\\b", "/music/a_b.mp3"},
        {"/music", "v1.2", "/music/v1.2.mp3"},
    };
    for (const auto& [folder, name, path] : cases)
        EXPECT_EQ(TrackFilePath(folder, name, ".mp3"), path) << name;
}

class CdRun : public DiscFixture {
protected:
    static std::vector<TrackRow> rows(int count, std::initializer_list<int> checked)
    {
        std::vector<TrackRow> list;
        for (int n = 1; n <= count; ++n)
            list.push_back({QStringLiteral("Track %1").arg(n), QString(), false});
        for (int n : checked)
            list[size_t(n - 1)].checked = true;
        return list;
    }
    RecordingObserver ui;
};

TEST_F(CdRun, CheckedRowsBecomeFilesFromTheirTocEntries)
{
    openDisc({30, 40, 50, 60}, FrameContent::Counter);
    const QString out = path("out");   // created by the run
    std::vector<TrackRow> list = rows(4, {1, 3});
    list[2].text = "My Song";
    const CdRunSummary summary = StartCdConvert(list, false, {}, out, ui);
    EXPECT_EQ(summary.complete, 2);
    EXPECT_EQ(summary.failed, 0);
    EXPECT_FALSE(summary.stopped);
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), QStringList({"My Song.wav", "Track 1.wav"}));
    EXPECT_TRUE(testtools::readFile(out + "/Track 1.wav").mid(44) == testtools::counterFrames(0, 30));
    EXPECT_TRUE(testtools::readFile(out + "/My Song.wav").mid(44) == testtools::counterFrames(70, 50));   // entries 3 and 4
}

TEST_F(CdRun, LastTrackEndsAtTheLeadOutAndMp3FollowsTheFlag)
{
    openDisc({30, 45}, FrameContent::Tones);
    const CdRunSummary summary = StartCdConvert(rows(2, {2}), true, EncoderValues::startValues(), dir.path(), ui);
    EXPECT_EQ(summary.complete, 1);
    EXPECT_NEAR(testtools::probe(path("Track 2.mp3")).durationSec, 0.6, 0.06);
}

TEST_F(CdRun, CancelDuringTheSecondOfFourTracksEndsTheRun)
{
    openDisc({30, 60, 30, 30}, FrameContent::Counter);
    for (const DeleteAnswer answer : {DeleteAnswer::NO, DeleteAnswer::OK}) {
        const QString out = path(answer == DeleteAnswer::NO ? "no" : "ok");
        RecordingObserver cancelling;
        cancelling.answer = answer;
        cancelling.onEvents = [&](int) {
            if (cancelling.tracks.size() == 2)
                cancelling.stop = true;
        };
        const CdRunSummary summary = StartCdConvert(rows(4, {1, 2, 3, 4}), false, {}, out, cancelling);
        EXPECT_TRUE(summary.stopped);
        EXPECT_EQ(summary.complete, 1);
        EXPECT_EQ(cancelling.tracks.size(), 2);
        const QStringList expected = answer == DeleteAnswer::NO ? QStringList{"Track 1.wav", "Track 2.wav"}
                                                                : QStringList{"Track 1.wav"};
        EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), expected);
    }
}

TEST_F(CdRun, UnwritableOutputIsReportedPerTrackAndNothingIsClaimed)
{
    openDisc({30, 30}, FrameContent::Counter);
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder that cannot be made: said once, and the run does not start.
    const CdRunSummary summary = StartCdConvert(rows(2, {1, 2}), false, {}, path("file"), ui);
    EXPECT_EQ(summary.complete, 0);
    EXPECT_EQ(summary.failed, 2);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.first().contains("cannot create folder")) << ui.messages.first().toStdString();
    EXPECT_TRUE(ui.percents.empty());

    // A track whose file cannot be opened is reported and skipped; the next one is extracted.
    ASSERT_TRUE(QDir().mkpath(path("out/Track 1.wav")));
    RecordingObserver perTrack;
    const CdRunSummary second = StartCdConvert(rows(2, {1, 2}), false, {}, path("out"), perTrack);
    EXPECT_EQ(second.failed, 1);
    EXPECT_EQ(second.complete, 1);
    EXPECT_EQ(perTrack.messages.size(), 1);
    EXPECT_TRUE(QFileInfo(path("out/Track 2.wav")).isFile());

    RecordingObserver noFolder;
    EXPECT_EQ(StartCdConvert(rows(2, {1}), false, {}, QString(), noFolder).failed, 1);
    EXPECT_EQ(noFolder.messages.size(), 1);

    RecordingObserver tooMany;
    EXPECT_EQ(StartCdConvert(rows(3, {3}), false, {}, dir.path(), tooMany).failed, 1);
    EXPECT_EQ(tooMany.messages, QStringList{"Track 3 is not on the disc."});
}
