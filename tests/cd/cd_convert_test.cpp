#include "RipTestSupport.h"

#include "cd/CdConvert.h"
#include "components/lame/Mp3Encoder.h"
#include "support/Tools.h"

#include <QDir>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace tonvera::cd;
using tonvera::settings::EncoderValues;
using testtools::FrameContent;

namespace {

// Encodes 20 MPEG frames of silence with config and returns the bytes.
std::vector<uint8_t> encodeSilence(const tonvera::lame::Mp3EncoderConfig& config)
{
    tonvera::lame::Mp3Encoder encoder;
    std::vector<uint8_t> mp3;
    EXPECT_EQ(encoder.start(config), tonvera::lame::EncoderError::None);
    const std::vector<int16_t> silence(1152 * 2 * 20, 0);
    EXPECT_EQ(encoder.encode(silence.data(), 1152 * 20, mp3), tonvera::lame::EncoderError::None);
    EXPECT_EQ(encoder.finish(mp3), tonvera::lame::EncoderError::None);
    return mp3;
}

} // namespace

TEST(EncoderConfig, TheOptionsWindowValuesReachTheConfiguration)
{
    using tonvera::lame::Preset;
    const tonvera::lame::Mp3EncoderConfig start = buildEncoderConfig(EncoderValues::startValues());
    EXPECT_EQ(start.inputRate, 44100);
    EXPECT_EQ(start.channels, 2);
    EXPECT_EQ(start.mode, tonvera::lame::ChannelMode::JointStereo);
    EXPECT_TRUE(start.mpeg1);
    EXPECT_EQ(start.bitrateKbps, 160);
    EXPECT_EQ(start.preset, Preset::Normal);
    EXPECT_FALSE(start.privateBit || start.crc || start.copyright || start.original);

    EncoderValues flags;   // as after the options window's Close: no entry, the design text
    flags.bitrateText = "cmbBitrate";
    flags.copyright = flags.original = flags.private_ = true;
    const tonvera::lame::Mp3EncoderConfig c = buildEncoderConfig(flags);
    EXPECT_TRUE(c.privateBit && c.copyright && c.original);
    EXPECT_FALSE(c.crc);
    EXPECT_EQ(c.preset, Preset::Normal);
    EXPECT_EQ(c.bitrateKbps, 0);

    const Preset presets[] = {Preset::Low, Preset::Normal, Preset::High, Preset::Voice, Preset::Phone,
                              Preset::Radio, Preset::Tape, Preset::HiFi, Preset::Cd, Preset::Studio};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(presetForQuality(i), presets[i]) << i;
    EXPECT_EQ(presetForQuality(-1), Preset::Normal);
}

TEST(EncoderConfig, BitrateTextReachesTheConfiguration)
{
    const std::pair<const char*, int> cases[] = {
        {"160", 160}, {"128kbps", 128}, {"  96 k", 96}, {"cmbBitrate", 0}, {"", 0}, {"k128", 0},
        {"128.5", 128}, {"129.5", 130}, {"127.7", 128}, {"-5", -5}, {"99999999999", 0},
    };
    for (const auto& [text, value] : cases) {
        EncoderValues values = EncoderValues::startValues();
        values.bitrateText = text;
        EXPECT_EQ(buildEncoderConfig(values).bitrateKbps, value) << text;
    }
}

TEST(EncoderConfig, ErrorTexts)
{
    using tonvera::lame::EncoderError;
    const std::pair<EncoderError, const char*> texts[] = {
        {EncoderError::None, "No Error"}, {EncoderError::InvalidFormat, "Invalid format"},
        {EncoderError::InvalidFormatParameters, "Invalid format parameters"}, {EncoderError::NoMoreHandles, "No more handles"},
        {EncoderError::InvalidHandle, "Invalid handle"}, {EncoderError::BufferTooSmall, "Buffer too small"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(tonvera::lame::errorText(code), text);
}

// The four flags reach every frame header; the bit rate and mode are constant.
TEST(EncoderConfig, HeaderFlagsInTheEncodedFrames)
{
    const std::pair<const char*, std::function<void(EncoderValues&)>> cases[] = {
        {"none", [](EncoderValues&) {}},
        {"all", [](EncoderValues& o) { o.crc = o.copyright = o.original = o.private_ = true; }},
    };
    for (const auto& [name, set] : cases) {
        EncoderValues options = EncoderValues::startValues();
        options.bitrateText = "128";
        set(options);
        const std::vector<uint8_t> mp3 = encodeSilence(buildEncoderConfig(options));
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
    using tonvera::lame::EncoderError;
    using tonvera::lame::Mp3EncoderConfig;
    const std::pair<std::function<void(Mp3EncoderConfig&)>, EncoderError> cases[] = {
        {[](Mp3EncoderConfig& c) { c.bitrateKbps = 150; }, EncoderError::InvalidFormatParameters},
        {[](Mp3EncoderConfig& c) { c.bitrateKbps = -5; }, EncoderError::InvalidFormatParameters},
        {[](Mp3EncoderConfig& c) { c.inputRate = 12345; }, EncoderError::InvalidFormatParameters},
        {[](Mp3EncoderConfig& c) { c.channels = 3; }, EncoderError::InvalidFormatParameters},
        {[](Mp3EncoderConfig& c) { c.bitrateKbps = 0; }, EncoderError::None},   // the encoder's own default
    };
    for (const auto& [change, expected] : cases) {
        Mp3EncoderConfig config = buildEncoderConfig(EncoderValues::startValues());
        change(config);
        tonvera::lame::Mp3Encoder encoder;
        EXPECT_EQ(encoder.start(config), expected);
        EXPECT_EQ(encoder.isStarted(), expected == EncoderError::None);
    }
    tonvera::lame::Mp3Encoder notStarted;
    std::vector<uint8_t> out;
    const int16_t in[2] = {};
    EXPECT_EQ(notStarted.encode(in, 1, out), EncoderError::InvalidHandle);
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
        EXPECT_EQ(trackFilePath(folder, name, ".mp3"), path) << name;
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
    const CdRunSummary summary = startCdConvert(drive, list, false, {}, out, ui);
    EXPECT_EQ(summary.complete, 2);
    EXPECT_EQ(summary.failed, 0);
    EXPECT_FALSE(summary.stopped);
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), QStringList({"My Song.wav", "Track 1.wav"}));
    EXPECT_TRUE(testtools::wavData(testtools::readFile(out + "/Track 1.wav")) == testtools::counterFrames(0, 30));
    EXPECT_TRUE(testtools::wavData(testtools::readFile(out + "/My Song.wav")) == testtools::counterFrames(70, 50));   // entries 3 and 4
}

TEST_F(CdRun, LastTrackEndsAtTheLeadOutAndMp3FollowsTheFlag)
{
    openDisc({30, 45}, FrameContent::Tones);
    const CdRunSummary summary = startCdConvert(drive, rows(2, {2}), true, EncoderValues::startValues(), dir.path(), ui);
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
        const CdRunSummary summary = startCdConvert(drive, rows(4, {1, 2, 3, 4}), false, {}, out, cancelling);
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
    const CdRunSummary summary = startCdConvert(drive, rows(2, {1, 2}), false, {}, path("file"), ui);
    EXPECT_EQ(summary.complete, 0);
    EXPECT_EQ(summary.failed, 2);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.first().contains("cannot create folder")) << ui.messages.first().toStdString();
    EXPECT_TRUE(ui.percents.empty());

    // The folder's own files keep their bytes: a taken name and a symbolic link are never written
    // through; the tracks take the next free names, and nothing temporary is left.
    ASSERT_TRUE(QDir().mkpath(path("out")));
    ASSERT_TRUE(testtools::writeFile(path("out/Track 1.wav"), "mine"));
    ASSERT_TRUE(testtools::writeFile(path("target"), "target"));
    ASSERT_TRUE(QFile::link(path("target"), path("out/Track 2.wav")));
    RecordingObserver perTrack;
    const CdRunSummary second = startCdConvert(drive, rows(2, {1, 2}), false, {}, path("out"), perTrack);
    EXPECT_EQ(second.failed, 0);
    EXPECT_EQ(second.complete, 2);
    EXPECT_EQ(second.outputs, (QStringList{path("out/Track 1 (2).wav"), path("out/Track 2 (2).wav")}));
    EXPECT_EQ(testtools::readFile(path("out/Track 1.wav")), "mine");
    EXPECT_EQ(testtools::readFile(path("target")), "target");
    EXPECT_EQ(perTrack.tracks, (QStringList{path("out/Track 1.wav"), path("out/Track 2.wav")}));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);
    EXPECT_EQ(testtools::wavData(testtools::readFile(path("out/Track 2 (2).wav"))), testtools::counterFrames(30, 30));

    RecordingObserver noFolder;
    EXPECT_EQ(startCdConvert(drive, rows(2, {1}), false, {}, QString(), noFolder).failed, 1);
    EXPECT_EQ(noFolder.messages.size(), 1);

    RecordingObserver tooMany;
    EXPECT_EQ(startCdConvert(drive, rows(3, {3}), false, {}, dir.path(), tooMany).failed, 1);
    EXPECT_EQ(tooMany.messages, QStringList{"Track 3 is not on the disc."});
}

// A track that cannot be written to the end (here a file size limit stands in for a full disk) leaves
// nothing: no part of it, and no empty files for the tracks after it.
TEST_F(CdRun, ATrackThatFailsLeavesNothing)
{
    openDisc({100, 100}, FrameContent::Counter);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG instead
    rlimit small = old;
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const bool mp3 : {false, true}) {
        RecordingObserver full;
        const QString out = path(mp3 ? "mp3" : "wav");
        const CdRunSummary summary = startCdConvert(drive, rows(2, {1, 2}), mp3,
            mp3 ? EncoderValues{9, "320", false, false, false, false} : EncoderValues{}, out, full);
        EXPECT_EQ(summary.failed, mp3 ? 0 : 2) << mp3;
        if (!mp3) {
            EXPECT_TRUE(full.messages.value(0).contains("File too large")) << full.messages.value(0).toStdString();
        }
        for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System))
            EXPECT_TRUE(summary.outputs.contains(out + "/" + name)) << "left behind: " << name.toStdString();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
}
