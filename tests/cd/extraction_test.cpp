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

} // namespace

class Extraction : public DiscFixture {
protected:
    static void SetUpTestSuite() { installFaultHandlers(true); }
    static void TearDownTestSuite() { installFaultHandlers(false); }

    WavFile readWav(const QString& file)
    {
        const QByteArray bytes = testtools::readFile(file);
        if (bytes.size() < 44)
            return {};
        return {le32(bytes, 4), le32(bytes, 40), bytes.mid(44)};
    }
    RecordingObserver ui;
};

TEST_F(Extraction, WavIsByteExactInBlocksOf26WithProgress)
{
    openDisc({40, 100, 30}, FrameContent::Counter);
    const QString out = path("Track 2.wav");
    run.deleteUnfinished = true;   // left from an earlier track: it does not reach this one
    EXPECT_EQ(ripTrackToWav(drive, out, 40, 140, run, ui), RipResult::Complete);
    const WavFile wav = readWav(out);
    EXPECT_EQ(wav.dataSize, 235200u);
    EXPECT_EQ(wav.riffSize, 235236u);
    EXPECT_TRUE(wav.data == testtools::counterFrames(40, 100));
    ASSERT_EQ(ui.percents.size(), 4u);
    const double expected[] = {26, 52, 78, 100};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(ui.percents[size_t(i)], expected[i], 1e-9);
    EXPECT_EQ(ui.statuses.value(0), "Extracting track " + out);
    EXPECT_EQ(run.currentFile, out);
    EXPECT_EQ(ui.tracks, QStringList{out});
    EXPECT_EQ(ui.ends, 1);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(Extraction, EmptyRangeWritesOnlyTheHeader)
{
    openDisc({40}, FrameContent::Counter);
    EXPECT_EQ(ripTrackToWav(drive, path("empty.wav"), 10, 10, run, ui), RipResult::Complete);
    const WavFile wav = readWav(path("empty.wav"));
    EXPECT_EQ(wav.riffSize, 36u);
    EXPECT_EQ(wav.dataSize, 0u);
    EXPECT_TRUE(wav.data.isEmpty());
    EXPECT_TRUE(ui.percents.empty());
    EXPECT_EQ(ui.events, 0);
}

// Cancel heard at the first event step: one more block is read and written, then the track ends.
TEST_F(Extraction, CancelAnsweredNoOkAndClose)
{
    openDisc({100}, FrameContent::Counter);
    const std::pair<DeleteAnswer, bool> answers[] = {
        {DeleteAnswer::NO, false}, {DeleteAnswer::OK, true}, {DeleteAnswer::Close, false}};
    for (const auto& [answer, deleted] : answers) {
        RecordingObserver cancelling;
        cancelling.answer = answer;
        cancelling.onEvents = [&](int) { cancelling.stop = true; };
        run.deleteUnfinished = false;
        const QString out = path(QStringLiteral("cancel%1.wav").arg(int(answer)));
        EXPECT_EQ(ripTrackToWav(drive, out, 0, 100, run, cancelling), RipResult::Stopped);
        EXPECT_TRUE(run.stop);
        EXPECT_EQ(run.deleteUnfinished, deleted);
        EXPECT_EQ(cancelling.asked, 1);
        EXPECT_EQ(QFile::exists(out), !deleted);
        if (!deleted) {
            const WavFile wav = readWav(out);
            EXPECT_EQ(wav.dataSize, 122304u);   // 52 frames, and the header says so
            EXPECT_EQ(wav.riffSize, 122340u);
            EXPECT_TRUE(wav.data == testtools::counterFrames(0, 52));
        }
    }
}

TEST_F(Extraction, ReadsThatKeepFailingEndTheTrackWithTheDrivesText)
{
    openDisc({100}, FrameContent::Counter);
    // The drive goes away after the first block.
    ui.onEvents = [this](int event) {
        if (event == 1)
            drive.close();
    };
    const QString wav = path("broken.wav");
    EXPECT_EQ(ripTrackToWav(drive, wav, 0, 100, run, ui), RipResult::Failed);
    EXPECT_EQ(ui.messages, QStringList{"No CD drive is open."});
    EXPECT_EQ(ui.kinds.at(0), MessageKind::Plain);
    const WavFile partial = readWav(wav);
    EXPECT_EQ(partial.dataSize, 26u * 2352);
    EXPECT_TRUE(partial.data == testtools::counterFrames(0, 26));

    ASSERT_TRUE(drive.open(driveIndex));
    RecordingObserver mp3ui;
    mp3ui.onEvents = ui.onEvents;
    uint32_t first = 0;
    const QString mp3 = path("broken.mp3");
    EXPECT_EQ(ripTrackToMp3(drive, mp3, first, 100, buildEncoderConfig(settings::EncoderValues::startValues()), run, mp3ui), RipResult::Failed);
    EXPECT_EQ(mp3ui.messages, QStringList{"No CD drive is open."});
    EXPECT_EQ(first, 26u);
    const testtools::ProbeInfo info = testtools::probe(mp3);
    EXPECT_EQ(info.codec, "mp3");
    EXPECT_NEAR(info.durationSec, 26 / 75.0, 0.06);
}

TEST_F(Extraction, OutputThatCannotBeOpenedIsReportedAndSkipped)
{
    openDisc({30}, FrameContent::Counter);
    const QString out = path("no/such/folder/Track 1.wav");
    EXPECT_EQ(ripTrackToWav(drive, out, 0, 30, run, ui), RipResult::Failed);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith("Could not open " + out)) << ui.messages[0].toStdString();
    EXPECT_TRUE(ui.percents.empty());

    RecordingObserver mp3ui;
    uint32_t first = 0;
    EXPECT_EQ(ripTrackToMp3(drive, path("no/such.mp3"), first, 30, buildEncoderConfig(settings::EncoderValues::startValues()), run, mp3ui), RipResult::Failed);
    EXPECT_EQ(mp3ui.messages.size(), 1);
    EXPECT_EQ(mp3ui.ends, 1);
    EXPECT_EQ(first, 0u);
}

TEST_F(Extraction, Mp3DecodesToTheTrackLengthAndTone)
{
    openDisc({150, 225}, FrameContent::Tones);
    uint32_t first = 150;
    const QString out = path("Track 2.mp3");
    EXPECT_EQ(ripTrackToMp3(drive, out, first, 375, buildEncoderConfig(settings::EncoderValues::startValues()), run, ui), RipResult::Complete);
    EXPECT_EQ(first, 375u);
    EXPECT_EQ(ui.percents.size(), 9u);   // 225 frames: eight blocks of 26 and one of 17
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
    uint32_t first = 0;
    EXPECT_EQ(ripTrackToMp3(drive, path("bad.mp3"), first, 30, buildEncoderConfig(options), run, ui), RipResult::Failed);
    EXPECT_EQ(ui.messages, QStringList{"Invalid format parameters"});
    EXPECT_EQ(ui.kinds.at(0), MessageKind::Critical);
    EXPECT_FALSE(QFile::exists(path("bad.mp3")));
    EXPECT_EQ(ui.ends, 1);
}

namespace {
volatile int g_divisor = 0;
// A real integer division at run time; the sanitizer build must let the CPU fault.
__attribute__((no_sanitize("undefined"))) int divideByDivisor(int value) { return value / g_divisor; }
} // namespace

TEST_F(Extraction, FaultInsideAnMp3ExtractionEndsThatTrackAndTheRunGoesOn)
{
    openDisc({60, 60}, FrameContent::Tones);
    std::vector<TrackRow> rows = {{"Track 1", "", true}, {"Track 2", "", true}};
    int faults = 0;
    ui.onEvents = [&](int) {
        if (ui.tracks.size() == 1 && faults++ == 0)
            ui.events += divideByDivisor(7);
    };
    const CdRunSummary summary = startCdConvert(drive, rows, true, settings::EncoderValues::startValues(), dir.path(), ui);
    EXPECT_EQ(summary.complete, 1);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(ui.messages, QStringList{"Integer Divide By Zero"});
    EXPECT_EQ(ui.kinds.at(0), MessageKind::Critical);
    EXPECT_EQ(ui.ends, 2);
    const testtools::ProbeInfo second = testtools::probe(path("Track 2.mp3"));
    EXPECT_EQ(second.codec, "mp3");
    EXPECT_NEAR(second.durationSec, 0.8, 0.06);
    EXPECT_FALSE(QFile::exists(path("Track 1.mp3"))) << "a failed track leaves nothing";
    EXPECT_EQ(QDir(dir.path()).entryList({"*.mp3"}, QDir::Files | QDir::Hidden).size(), 1);
}
