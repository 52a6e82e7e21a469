#include "RipTestSupport.h"

#include "cd/CdConvert.h"
#include "cd/RipTrack.h"
#include "cd/FaultGuard.h"
#include "support/Tools.h"

#include <QDir>

using namespace tonvera::cd;
namespace settings = tonvera::settings;
using testtools::FrameContent;

namespace {

// The frames of one WAV file as the test expects them: header fields and data.
struct WavFile {
    uint32_t riffSize = 0;
    uint32_t dataSize = 0;
    QByteArray data;
};

const tonvera::lame::Mp3EncoderConfig startConfig = buildEncoderConfig(settings::EncoderValues::startValues());

} // namespace

class Extraction : public DiscFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(installFaultHandlers(true).ok()); }
    static void TearDownTestSuite() { ASSERT_TRUE(installFaultHandlers(false).ok()); }

    WavFile readWav(const QString& file)
    {
        const QByteArray bytes = testtools::readFile(file);
        if (bytes.size() < 44)
            return {};
        return {le32(bytes, 4), le32(bytes, 40), bytes.mid(44)};
    }
    static QStringList texts(const TrackOutcome& outcome)
    {
        QStringList list;
        for (const RipMessage& m : outcome.messages)
            list << m.text;
        return list;
    }
    TrackRecorder ui;
};

TEST_F(Extraction, WavIsByteExactInBlocksOf26WithProgress)
{
    openDisc({40, 100, 30}, FrameContent::Counter);
    const QString out = path("Track 2.wav");
    const TrackOutcome outcome = ripTrackToWav(drive, out, out, 40, 140, ui);
    EXPECT_EQ(outcome.result, RipResult::Complete);
    EXPECT_TRUE(outcome.messages.isEmpty());
    const WavFile wav = readWav(out);
    EXPECT_EQ(wav.dataSize, 235200u);
    EXPECT_EQ(wav.riffSize, 235236u);
    EXPECT_TRUE(wav.data == testtools::counterFrames(40, 100));
    const std::vector<double> percents = ui.percents();
    ASSERT_EQ(percents.size(), 4u);
    const double expected[] = {26, 52, 78, 100};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(percents[size_t(i)], expected[i], 1e-9);
    EXPECT_EQ(ui.polls(), 4);   // a stop is heard after every block
}

TEST_F(Extraction, EmptyRangeWritesOnlyTheHeader)
{
    openDisc({40}, FrameContent::Counter);
    EXPECT_EQ(ripTrackToWav(drive, path("empty.wav"), path("empty.wav"), 10, 10, ui).result, RipResult::Complete);
    const WavFile wav = readWav(path("empty.wav"));
    EXPECT_EQ(wav.riffSize, 36u);
    EXPECT_EQ(wav.dataSize, 0u);
    EXPECT_TRUE(wav.data.isEmpty());
    EXPECT_TRUE(ui.percents().empty());
    EXPECT_EQ(ui.polls(), 0);
}

// A stop heard after a block ends the track there, within that block: the file holds what was read,
// complete (a WAV header that says so, an MP3 stream that is finished). Whether it stays is the caller's.
TEST_F(Extraction, AStopEndsTheTrackAfterTheBlockInHandWithACompleteFile)
{
    openDisc({100}, FrameContent::Tones);
    TrackRecorder wavStop;
    wavStop.stopAtPoll = 2;
    const QString wavPath = path("stopped.wav");
    EXPECT_EQ(ripTrackToWav(drive, wavPath, wavPath, 0, 100, wavStop).result, RipResult::Stopped);
    const WavFile wav = readWav(wavPath);
    EXPECT_EQ(wav.dataSize, 52u * 2352);   // two blocks, and the header says so
    EXPECT_EQ(wav.riffSize, 52u * 2352 + 36);
    EXPECT_EQ(testtools::probe(wavPath).codec, "pcm_s16le");

    TrackRecorder mp3Stop;
    mp3Stop.stopAtPoll = 2;
    const QString mp3Path = path("stopped.mp3");
    EXPECT_EQ(ripTrackToMp3(drive, mp3Path, mp3Path, 0, 100, startConfig, mp3Stop).result, RipResult::Stopped);
    const testtools::ProbeInfo mp3 = testtools::probe(mp3Path);
    EXPECT_EQ(mp3.codec, "mp3");
    EXPECT_NEAR(mp3.durationSec, 52 / 75.0, 0.06);
    EXPECT_NEAR(mp3Stop.percents().back(), 52.0, 1e-9);

    // A stop heard after the last block: the track is whole, and still reported as stopped.
    TrackRecorder lastBlock;
    lastBlock.stopAtPoll = 4;
    EXPECT_EQ(ripTrackToWav(drive, wavPath, wavPath, 0, 100, lastBlock).result, RipResult::Stopped);
    EXPECT_EQ(readWav(wavPath).dataSize, 100u * 2352);
}

// The image's data are cut short after the drive has read its table of contents: the reads past the cut
// fail, three times each, and the track ends with the drive's text.
TEST_F(Extraction, ReadsThatKeepFailingEndTheTrackWithTheDrivesText)
{
    openDisc({100}, FrameContent::Counter);
    QFile bin(path("disc.bin"));
    ASSERT_TRUE(bin.resize(26 * 2352));
    const QString wavPath = path("broken.wav");
    const TrackOutcome wav = ripTrackToWav(drive, wavPath, wavPath, 0, 100, ui);
    EXPECT_EQ(wav.result, RipResult::Failed);
    EXPECT_EQ(texts(wav), QStringList{"The drive reported an error reading frames 26 to 52."});
    EXPECT_EQ(wav.messages.at(0).kind, MessageKind::Plain);
    const WavFile partial = readWav(wavPath);
    EXPECT_EQ(partial.dataSize, 26u * 2352);
    EXPECT_TRUE(partial.data == testtools::counterFrames(0, 26));

    const QString mp3Path = path("broken.mp3");
    const TrackOutcome mp3 = ripTrackToMp3(drive, mp3Path, mp3Path, 0, 100, startConfig, ui);
    EXPECT_EQ(mp3.result, RipResult::Failed);
    EXPECT_EQ(texts(mp3), QStringList{"The drive reported an error reading frames 26 to 52."});
    const testtools::ProbeInfo info = testtools::probe(mp3Path);
    EXPECT_EQ(info.codec, "mp3");
    EXPECT_NEAR(info.durationSec, 26 / 75.0, 0.06);
}

TEST_F(Extraction, OutputThatCannotBeOpenedIsReportedAndNothingIsRead)
{
    openDisc({30}, FrameContent::Counter);
    const QString out = path("no/such/folder/Track 1.wav");
    const TrackOutcome wav = ripTrackToWav(drive, out, "Track 1.wav", 0, 30, ui);
    EXPECT_EQ(wav.result, RipResult::Failed);
    ASSERT_EQ(wav.messages.size(), 1);
    EXPECT_TRUE(wav.messages[0].text.startsWith("Could not open Track 1.wav: ")) << wav.messages[0].text.toStdString();
    EXPECT_TRUE(ui.percents().empty());

    TrackRecorder mp3ui;
    const TrackOutcome mp3 = ripTrackToMp3(drive, path("no/such.mp3"), "such.mp3", 0, 30, startConfig, mp3ui);
    EXPECT_EQ(mp3.result, RipResult::Failed);
    EXPECT_EQ(mp3.messages.size(), 1);
    EXPECT_EQ(mp3ui.polls(), 0);
}

TEST_F(Extraction, Mp3DecodesToTheTrackLengthAndTone)
{
    openDisc({150, 225}, FrameContent::Tones);
    const QString out = path("Track 2.mp3");
    EXPECT_EQ(ripTrackToMp3(drive, out, out, 150, 375, startConfig, ui).result, RipResult::Complete);
    EXPECT_EQ(ui.percents().size(), 9u);   // 225 frames: eight blocks of 26 and one of 17
    EXPECT_NEAR(ui.percents().back(), 100.0, 1e-9);
    const testtools::ProbeInfo info = testtools::probe(out);
    EXPECT_EQ(info.codec, "mp3");
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitRate, 160000);
    EXPECT_NEAR(info.durationSec, 3.0, 0.06);
    const QVector<qint16> samples = testtools::decodeWithFfmpeg(out);
    EXPECT_NEAR(testtools::dominantFrequency(samples, 2, 44100), testtools::toneHz(2), 10);
    // Nothing but MPEG frames: no ID3 tag and no VBR header frame.
    const QByteArray bytes = testtools::readFile(out);
    EXPECT_EQ(uchar(bytes[0]), 0xFF);
    EXPECT_FALSE(bytes.left(400).contains("Info") || bytes.left(400).contains("Xing"));
    EXPECT_NE(bytes.right(128).left(3), "TAG");
}

TEST_F(Extraction, EncoderStartFailureIsACriticalErrorAndOpensNoFile)
{
    openDisc({30}, FrameContent::Counter);
    settings::EncoderValues options = settings::EncoderValues::startValues();
    options.bitrateText = "150";   // no MPEG-1 layer III bit rate
    const TrackOutcome outcome = ripTrackToMp3(drive, path("bad.mp3"), path("bad.mp3"), 0, 30, buildEncoderConfig(options), ui);
    EXPECT_EQ(outcome.result, RipResult::Failed);
    EXPECT_EQ(texts(outcome), QStringList{"Invalid format parameters"});
    EXPECT_EQ(outcome.messages.at(0).kind, MessageKind::Critical);
    EXPECT_FALSE(QFile::exists(path("bad.mp3")));
    EXPECT_EQ(ui.polls(), 0);
}

namespace {
volatile int g_divisor = 0;
volatile int g_sink = 0;
// A real integer division by zero on the encoder's thread in the track of 60 frames; the
// sanitizer build must let the CPU fault.
__attribute__((no_sanitize("undefined"))) void divideInTheTrackOf60(uint32_t trackFrames)
{
    if (trackFrames == 60)
        g_sink = 7 / g_divisor;
}
} // namespace

// A real fault inside the encoder, on its thread, ends the program with the fault's name: the encoder
// may have held the allocator's lock, so the run is not trusted to go on.
TEST_F(Extraction, FaultInsideTheEncoderEndsTheProgramWithItsName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    openDisc({60, 75}, FrameContent::Tones);
    CdRipRequest faulting = request(2, {1, 2}, true, dir.path());
    faulting.insideEncoderCall = &divideInTheTrackOf60;
    EXPECT_DEATH(
        {
            RunContext context;
            startCdConvert(faulting, context);
        },
        "Run-time error '10000':\n\nInteger Divide By Zero");
}
