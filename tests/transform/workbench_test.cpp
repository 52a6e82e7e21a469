// The workbench core: naming, the selection, the steps of each tab through real files (checked with sox
// and ffprobe), the event log and the report, the steps that fail, and a run as a job that is stopped.
#include "tools/transform/TransformJob.h"
#include "tools/transform/Workbench.h"
#include "tools/transform/Waveform.h"
#include "components/audiofile/AudioFile.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace tonvera::transform;
using namespace testtools;

namespace {

// Collects every log row and the last progress fraction a run reports. lastProgress stays -1 if no
// progress is ever reported, so a test can tell that apart from a report of 0.
struct Recorder : RunObserver {
    QVector<LogRow> rows;
    double lastProgress = -1;
    void logRow(const LogRow& row) override { rows << row; }
    void progress(double f) override { lastProgress = f; }

    // Returns the operation column of the collected rows in arrival order, so a whole sequence of
    // logged steps, start and end rows included, is compared in one assertion.
    QStringList operations() const
    {
        QStringList ops;
        for (const LogRow& r : rows)
            ops << r.operation;
        return ops;
    }
};

// Lists every file in the folder, not only WAV files, and includes hidden ones, so a leftover
// dot-named copy shows up. Names come sorted, so they can be compared with a sorted list.
QStringList wavFiles(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(TransformNaming, InputPathsAndOutputNames)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
    } cases[] = {{"C:\\Music\\live.take2.wav", "C:\\Music\\", "live.take2"},
                 {"/music/Track 1. Intro.wav", "/music/", "Track 1. Intro"},
                 {"/music/.hidden", "/music/", ".hidden"},
                 {"/music/song.wav", "/music/", "song"},
                 {"/music/no extension", "/music/", "no extension"},
                 {"/música/été.wav", "/música/", "été"},
                 {"bare.wav", "", "bare"}};
    // The folder keeps its trailing separator, slash or backslash. Only the last extension is
    // dropped ("live.take2.wav" keeps "live.take2"). A leading-dot name is all base, and a bare
    // file name has an empty folder.
    for (const Case& c : cases) {
        const InputName n = splitInputPath(QString::fromUtf8(c.path));
        EXPECT_EQ(n.folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(n.base, QString::fromUtf8(c.base)) << c.path;
    }
    // The step name is lowercased and joined to the base with an underscore.
    EXPECT_EQ(outputFileName("song", "LowPass"), "song_lowpass.wav");
    EXPECT_EQ(outputFileName("song", "MixStereoChannels"), "song_mixstereochannels.wav");
    EXPECT_EQ(outputFileName("song", "FFTFilter"), "song_fftfilter.wav");
}

TEST(TransformNaming, SelectionFromTheSliders)
{
    // Each case gives two slider percentages and a frame count, and the expected start and length
    // that selectionFor derives from them in frames.
    struct Case {
        int start, end;
        qint64 length, selStart, selLength;
    } cases[] = {{10, 90, 1000, 100, 800},   {0, 100, 44101, 0, 44101}, {33, 67, 10, 3, 4},
                 {50, 50, 999, 500, 0},       {60, 40, 1000, 600, -200},
                 {10, 90, qint64(3) << 31, qint64(644245094), qint64(5798205850) - qint64(644245094)}};
    // Frames are rounded to the nearest one. 33..67 of 10 frames spans 3.3 to 6.7, so start 3 and
    // length 4. A start past the end is not swapped and gives a negative length (600, -200). The
    // last case needs 64-bit arithmetic: 3·2^31 = 6442450944 frames, 10 % is 644245094.4 →
    // 644245094 and 90 % is 5798205849.6 → 5798205850.
    for (const Case& c : cases) {
        const Selection s = selectionFor(c.start, c.end, c.length);
        EXPECT_EQ(s.start, c.selStart) << c.start << ".." << c.end << " of " << c.length;
        EXPECT_EQ(s.length, c.selLength) << c.start << ".." << c.end << " of " << c.length;
    }
}

TEST(TransformSteps, HeadAndTailAreCopiedBitForBit)
{
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"song.wav", 44100, 2, 440, 1.0});
    Workbench bench;
    bench.setInputPath(input);
    Recorder rec;
    ASSERT_TRUE(bench.runStep("Invert", rec));
    // A successful step ends with progress at exactly 1.0.
    EXPECT_EQ(rec.lastProgress, 1.0);
    const QString out = dir.filePath("song_invert.wav");
    // ffprobe checks that the output stays 16-bit little-endian PCM with the input's channel count
    // and rate.
    const ProbeInfo p = probe(out);
    EXPECT_EQ(p.codec, "pcm_s16le");
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.sampleRate, 44100);
    const QVector<qint16> a = decodeWithSox(input), b = decodeWithSox(out);
    ASSERT_EQ(a.size(), b.size());
    // The default selection is 10..90 % of the 44100 frames, frames 4410 to 39690. Interleaved
    // stereo doubles these into sample indices.
    const int head = 4410 * 2, tail = 39690 * 2;
    for (int i = 0; i < a.size(); ++i) {
        // Inside the selection each sample is negated, except -32768, whose negation does not fit
        // in 16 bits and must come out as 32767.
        if (i < head || i >= tail)
            ASSERT_EQ(b[i], a[i]) << "sample " << i;
        else
            ASSERT_EQ(b[i], a[i] == -32768 ? 32767 : -a[i]) << "sample " << i;
    }
}

TEST(TransformSteps, MonoInputGivesStereoWithEqualChannelsOutsideTheSelection)
{
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"mono.wav", 22050, 1, 300, 1.0});
    Workbench bench;
    bench.setInputPath(input);
    // Full depth makes the vibrato strong enough that the two output channels must differ
    // somewhere inside the selection.
    bench.setValue("Vibrato", "depth", 100);
    Recorder rec;
    ASSERT_TRUE(bench.runStep("Vibrato", rec));
    const QString out = dir.filePath("mono_vibrato.wav");
    const ProbeInfo p = probe(out);
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.sampleRate, 22050);
    const QVector<qint16> a = decodeWithSox(input), b = decodeWithSox(out);
    // A mono input is written as stereo: input sample i becomes both samples of output frame i, at
    // 2i and 2i+1.
    ASSERT_EQ(b.size(), 2 * a.size());
    bool channelsDifferInside = false;
    for (int i = 0; i < a.size(); ++i) {
        // 2205 and 19845 are 10 % and 90 % of the 22050 frames in the one-second clip.
        if (i < 2205 || i >= 19845) {
            ASSERT_EQ(b[2 * i], a[i]) << i;
            ASSERT_EQ(b[2 * i + 1], a[i]) << i;
        } else {
            channelsDifferInside |= b[2 * i] != b[2 * i + 1];
        }
    }
    EXPECT_TRUE(channelsDifferInside);   // the vibrato's channels swing in opposite phase
}

TEST(TransformSteps, ReverseTwiceThroughFilesGivesTheInputBack)
{
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"in.wav", 44100, 2, 523, 0.7});
    Workbench bench;
    // A selection over the whole file lets the second reverse undo the first exactly.
    bench.setSelection(0, 100);
    bench.setInputPath(input);
    Recorder rec;
    ASSERT_TRUE(bench.runStep("Reverse", rec));
    bench.setInputPath(dir.filePath("in_reverse.wav"));
    // The lowercase name runs the same step. The base is now "in_reverse", so the output is
    // "in_reverse_reverse.wav".
    ASSERT_TRUE(bench.runStep("reverse", rec));
    EXPECT_EQ(decodeWithSox(dir.filePath("in_reverse_reverse.wav")), decodeWithSox(input));
    // Rules out a reverse that changes nothing, which would also pass the round trip above.
    EXPECT_NE(decodeWithSox(dir.filePath("in_reverse.wav")), decodeWithSox(input));
}

// Every format the converter reads is a workbench input: the step writes WAV at the decoded rate, the
// frames outside the selection are the decoded input's and the selection is reversed (Reverse reads the
// selection backwards, which the compressed formats do from a copy of it). The waveform reads it too.
TEST(TransformSteps, CompressedInputsAreReadAsTheirDecodedFrames)
{
    QTemporaryDir dir;
    const ClipSpec clips[] = {{"s.mp3", 44100, 2, 440, 1.0}, {"s.ogg", 44100, 2, 440, 1.0},
                              {"s.opus", 44100, 2, 440, 1.0}, {"s.flac", 44100, 2, 440, 1.0},
                              {"s.m4a", 44100, 2, 440, 1.0},  {"s.wma", 44100, 2, 440, 1.0},
                              {"a.m4a", 44100, 2, 440, 1.0, {}, {}, "alac"}};
    for (const ClipSpec& clip : clips) {
        SCOPED_TRACE(clip.name.toStdString());
        // The clip is decoded directly with AudioFile to get the reference frames and rate the
        // step should see.
        const QString input = makeClip(dir.path(), clip);
        tonvera::AudioFile source;
        source.openRead(input);
        ASSERT_GE(source.lastResult(), 0);
        const int rate = source.sampleRate();
        const qint64 stated = source.length();   // WMA's is the container's estimate of the data
        QVector<qint16> decoded;
        // Blocks of up to 65536 samples are read until an empty block marks the end of the data.
        for (QVector<qint16> block; !(block = source.readSamples(65536)).isEmpty();)
            decoded += block;
        // Two samples per frame for these stereo clips. This decoded count, not the stated length,
        // is the number of frames the output must have.
        const qint64 frames = decoded.size() / 2;
        source.close();

        Workbench bench;
        bench.setInputPath(input);
        Recorder rec;
        QString why, written;
        ASSERT_TRUE(bench.runStep("Reverse", rec, {}, &why, &written)) << why.toStdString();
        const ProbeInfo p = probe(written);
        EXPECT_EQ(p.codec, "pcm_s16le");
        EXPECT_EQ(p.sampleRate, rate);
        const QVector<qint16> out = decodeWithSox(written);
        ASSERT_EQ(out.size(), decoded.size());
        // The selection is taken from the stated length, then clipped to end at the last decoded
        // frame when the stated length is longer than the data.
        Selection sel = selectionFor(10, 90, stated);
        sel.length = std::min(sel.length, frames - sel.start);
        for (qint64 f = 0; f < frames; ++f) {
            const bool inside = f >= sel.start && f < sel.start + sel.length;
            // Inside the selection frame f reads its mirror. With start 100 and length 800, frame
            // 100 reads 899 and frame 899 reads 100. Outside, frame f reads itself.
            const qint64 from = inside ? sel.start + sel.length - 1 - (f - sel.start) : f;
            ASSERT_EQ(out[2 * f], decoded[2 * from]) << "frame " << f;
            ASSERT_EQ(out[2 * f + 1], decoded[2 * from + 1]) << "frame " << f;
        }
        Waveform wave;
        ASSERT_TRUE(readWaveform(input, 50, wave));
        // The waveform reports the stated length, not the decoded frame count.
        EXPECT_EQ(wave.frames, stated);
        EXPECT_EQ(wave.rate, rate);
        // A peak above 0.3 shows the waveform holds the tone rather than silence.
        EXPECT_GT(*std::max_element(wave.high.begin(), wave.high.end()), 0.3f);
    }
    // Nothing but the clips and the steps' outputs: the copies of the selections are gone.
    for (const QString& name : wavFiles(dir.path()))
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

TEST(TransformSteps, ResampleShortensTheSelectionAndRaisesThePitch)
{
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"tone.wav", 44100, 2, 1000, 2.0});
    Workbench bench;
    // A whole-file selection makes the change of length and pitch apply to every frame.
    bench.setSelection(0, 100);
    bench.setInputPath(input);
    Recorder rec;
    ASSERT_TRUE(bench.runStep("Resample", rec));
    const QVector<qint16> out = decodeWithSox(dir.filePath("tone_resample.wav"));
    // Two seconds at 44100 Hz is 88200 frames. A factor of 1.2 leaves 73500 frames, give or take
    // 3, and moves the 1000 Hz tone to 1200 Hz.
    EXPECT_NEAR(double(out.size() / 2), 88200 / 1.2, 3);
    EXPECT_NEAR(dominantFrequency(out, 2, 44100), 1200, 5);
}

TEST(TransformRun, EveryTabLogsItsStepsAndWritesTheirFiles)
{
    struct Case {
        int tab;
        QStringList steps;
    } cases[] = {
        {AmplitudeTab, {"Invert", "Reverse", "Silence", "Amplify", "Normalize", "Fade", "Vibrato", "Compressor", "Expander"}},
        {DelayTab, {"Delay", "Phaser", "Flanger", "Reverb"}},
        {FilterTab, {"LowPass", "HighPass", "BandPass", "Notch", "LowShelf", "HighShelf"}},
        {EqualizerTab, {"Equalizer"}},
        {OtherTab, {"Resample", "AddNoise", "MixArray", "DeleteSilence", "Envelope", "MixStereoChannels", "Trim"}},
        {FftFilterTab, {"FFTFilter"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // The inner dot in "take.1" checks that output names keep everything before the last
        // extension.
        const QString input = makeClip(dir.path(), {"take.1.wav", 22050, 2, 440, 0.3});
        Workbench bench;
        bench.setInputPath(input);
        Recorder rec;
        const TransformReport report = bench.runTab(c.tab, rec);
        ASSERT_EQ(report.result, Workbench::RunResult::Done);
        // A tab run logs a start row, one row per step in tab order and an end row. The report's
        // log holds as many rows as the observer received.
        EXPECT_EQ(rec.operations(), QStringList{"Start transform"} + c.steps + QStringList{"End transform"});
        EXPECT_EQ(report.log.size(), rec.rows.size());
        EXPECT_TRUE(report.failures.isEmpty());
        EXPECT_FALSE(report.cancelled);
        QStringList expectedFiles{"take.1.wav"}, expectedOutputs;
        for (int i = 0; i < rec.rows.size(); ++i) {
            const LogRow& r = rec.rows[i];
            // The time column is expected to be exactly 8 characters.
            EXPECT_EQ(r.time.size(), 8);
            // The first and last rows are the start and end markers with "-" as file. Every other
            // row names the file its step wrote.
            const bool edge = i == 0 || i == rec.rows.size() - 1;
            EXPECT_EQ(r.picture, edge ? LogPicture::StartEnd : LogPicture::Step);
            EXPECT_EQ(r.file, edge ? QString("-") : "take.1_" + r.operation.toLower() + ".wav");
            if (!edge) {
                expectedFiles << r.file;
                expectedOutputs << dir.filePath(r.file);
                EXPECT_EQ(probe(dir.filePath(r.file)).channels, 2) << qPrintable(r.file);
            }
        }
        EXPECT_EQ(report.outputs, expectedOutputs);
        expectedFiles.sort();
        // The folder must hold only the input and one file per step. Sorting matches wavFiles'
        // name order.
        EXPECT_EQ(wavFiles(dir.path()), expectedFiles) << "tab " << c.tab;
    }
}

TEST(TransformRun, UncheckedStepsAreSkippedAndTheCompressorBoxRunsTwoSteps)
{
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"a.wav", 22050, 2, 440, 0.3});
    Workbench bench;
    bench.setInputPath(input);
    // Steps are switched by their checkbox name. Only steps switched by "Compressor" stay on, and
    // the expected rows show that box runs both the Compressor and the Expander step.
    for (const TabStep& s : stepsOfTab(AmplitudeTab))
        bench.setChecked(s.switchedBy, s.switchedBy == "Compressor");
    bench.setChecked("LowPass", true);   // another tab's effect changes nothing here
    Recorder rec;
    bench.runTab(AmplitudeTab, rec);
    EXPECT_EQ(rec.operations(), (QStringList{"Start transform", "Compressor", "Expander", "End transform"}));
    EXPECT_EQ(wavFiles(dir.path()), (QStringList{"a.wav", "a_compressor.wav", "a_expander.wav"}));
}

TEST(TransformRun, AStepWhoseNameWouldBeTooLongIsShortenedToFit)
{
    QTemporaryDir dir;
    // A name of 242 letters: "<name>_normalize.wav" would be one letter too long for the filesystem. Output
    // names are cut to fit in 255 bytes with room for a number (" (9999)"), so every step writes its file. (Failing steps: AnUnwritableFolderFailsEachStepWithItsReason.)
    const QString base(242, QLatin1Char('s'));
    // Of the three chosen steps only Normalize would overflow (242 + 14 = 256 bytes). Invert (253)
    // and Fade (251) would fit whole, yet each is only required to keep the base and the step's
    // first letter within 255 bytes.
    const QString input = makeClip(dir.path(), {base + ".wav", 22050, 2, 440, 0.3});
    Workbench bench;
    bench.setInputPath(input);
    for (const TabStep& s : stepsOfTab(AmplitudeTab))
        bench.setChecked(s.switchedBy, s.step == "Invert" || s.step == "Normalize" || s.step == "Fade");
    Recorder rec;
    const TransformReport report = bench.runTab(AmplitudeTab, rec);
    ASSERT_EQ(rec.operations(), (QStringList{"Start transform", "Invert", "Normalize", "Fade", "End transform"}));
    EXPECT_TRUE(report.failures.isEmpty());
    ASSERT_EQ(report.outputs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString name = QFileInfo(report.outputs[i]).fileName();
        EXPECT_TRUE(name.startsWith(base + (i == 0 ? "_i" : i == 1 ? "_n" : "_f")) && name.endsWith(".wav")) << qPrintable(name);
        EXPECT_LE(name.toUtf8().size(), 255);
    }
    // No half-written or temporary file is left.
    EXPECT_EQ(wavFiles(dir.path()).size(), 4);
}

TEST(TransformRun, AnUnwritableFolderFailsEachStepWithItsReason)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"s.wav", 22050, 2, 440, 0.3});
    // The owner may read and enter the folder but not create files in it.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    Workbench bench;
    bench.setInputPath(input);
    Recorder rec;
    bench.runTab(EqualizerTab, rec);
    // Write permission comes back before any assertion, because a failing ASSERT returns at once
    // and the temporary folder must still be removable.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Start and end are still logged. The third of the four rows carries the Equalizer failure,
    // and its file column gives the reason, beginning with the name that could not be created.
    ASSERT_EQ(rec.rows.size(), 4);
    EXPECT_EQ(rec.rows[2].picture, LogPicture::Failed);
    EXPECT_TRUE(rec.rows[2].file.startsWith("cannot create s_equalizer.wav")) << qPrintable(rec.rows[2].file);
    EXPECT_EQ(wavFiles(dir.path()), QStringList{"s.wav"});
}

TEST(TransformRun, StartBeyondEndWritesNothing)
{
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"s.wav", 22050, 2, 440, 0.3});
    Workbench bench;
    bench.setInputPath(input);
    // Start 70 % past end 30 % gives a negative selection length, as in the 60..40 selection case.
    // Each of the four Delay tab steps then logs a failed row between start and end.
    bench.setSelection(70, 30);
    Recorder rec;
    bench.runTab(DelayTab, rec);
    ASSERT_EQ(rec.rows.size(), 6);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(rec.rows[i].picture, LogPicture::Failed);
        EXPECT_TRUE(rec.rows[i].file.contains("beyond the end")) << qPrintable(rec.rows[i].file);
    }
    EXPECT_EQ(wavFiles(dir.path()), QStringList{"s.wav"});
}

TEST(TransformRun, MissingOrUnreadableInputIsRefusedBeforeAnyRow)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.wav");
    writeFile(text, "not audio at all, only words");
    struct Case {
        QString path;
        Workbench::RunResult result;
        QString message;
    } cases[] = {{"", Workbench::RunResult::NoInput, "Input File Isn't Exist: "},
                 {dir.filePath("gone.wav"), Workbench::RunResult::NoInput, "Input File Isn't Exist: " + dir.filePath("gone.wav")},
                 {text, Workbench::RunResult::BadFormat, "Input File Format Isn't Correct: " + text}};
    // An empty path, a missing file and a text file are each refused with a result code before any
    // row is logged. messageFor appends the path to a fixed text, so an empty path leaves it
    // ending in ": ".
    for (const Case& c : cases) {
        Workbench bench;
        bench.setInputPath(c.path);
        Recorder rec;
        EXPECT_EQ(bench.runTab(EqualizerTab, rec).result, c.result);
        EXPECT_EQ(Workbench::messageFor(c.result, c.path), c.message);
        EXPECT_TRUE(rec.rows.isEmpty());
    }
    // Nothing is written beside the text file.
    EXPECT_EQ(wavFiles(dir.path()), QStringList{"notes.wav"});
}

TEST(TransformJob, ACopyRunsOnAWorkerWhileTheOriginalChanges)
{
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"w.wav", 22050, 2, 440, 0.5});
    Workbench bench;
    bench.setInputPath(input);
    bench.setValue("Amplify", "gain", 6);
    for (const TabStep& s : stepsOfTab(AmplitudeTab))
        bench.setChecked(s.switchedBy, s.step == "Amplify");
    // The request takes the workbench's state when built. The later changes to gain, checkbox and
    // input must not reach the run, so the output is w_amplify.wav at +6 dB.
    const TransformRequest request{bench, AmplitudeTab};
    // What the window changes after the start is not what the run reads.
    bench.setValue("Amplify", "gain", -15);
    bench.setChecked("Amplify", false);
    bench.setInputPath(dir.filePath("other.wav"));

    RunLog log;
    TransformReport report;
    tonvera::JobRunner runner;
    QSignalSpy finished(&runner, &tonvera::JobRunner::finished);
    // The lambda fills report and log through captured references. They are read only after the
    // finished signal, which may take up to 60 seconds.
    ASSERT_TRUE(runner.start([&](tonvera::JobContext& context) { report = runTransformJob(request, context, log); }));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(report.outputs, QStringList{dir.filePath("w_amplify.wav")});
    // Three rows: start, Amplify and end. rowsFrom(1) skips the start row.
    EXPECT_EQ(log.rowsFrom(0).size(), 3);
    EXPECT_EQ(log.rowsFrom(1).first().operation, "Amplify");
    // 6 dB: twice the amplitude inside the selection (sox reads the output).
    const QVector<qint16> a = decodeWithSox(input), b = decodeWithSox(dir.filePath("w_amplify.wav"));
    ASSERT_EQ(a.size(), b.size());
    const int middle = a.size() / 2;
    // +6 dB multiplies amplitude by 10^(6/20) ≈ 1.995. The middle sample lies inside the default
    // 10..90 % selection. The expected value is clamped to the 16-bit range, and 2 is allowed for
    // rounding.
    EXPECT_NEAR(b[middle], std::clamp(a[middle] * 1.995, -32768.0, 32767.0), 2);
}

TEST(TransformJob, AStopEndsTheStepInHandAfterItsBlockAndWritesNothing)
{
    QTemporaryDir dir;
    // Five seconds gives the first step several progress blocks, so the stop lands inside it.
    const QString input = makeClip(dir.path(), {"long.wav", 44100, 2, 440, 5.0});
    Workbench bench;
    bench.setInputPath(input);
    tonvera::CancelToken token;
    int blocks = 0;
    // The stop comes during the first step's second block.
    struct Context : tonvera::JobContext {
        Context(tonvera::CancelToken t, int& blocks) : JobContext(t, [] {}), m_blocks(blocks) {}
        // Counts reports above zero, cancels the shared token on the second, then passes the
        // report on to the base context.
        void progress(double fraction) override
        {
            if (fraction > 0 && ++m_blocks == 2)
                token().cancel();
            JobContext::progress(fraction);
        }
        // Refers to the test's counter, so the count can be checked after the run.
        int& m_blocks;
    } context(token, blocks);
    RunLog log;
    // The job runs directly on this thread, without a runner.
    const TransformReport report = runTransformJob({bench, AmplitudeTab}, context, log);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(blocks, 2);   // no block after the one in hand
    EXPECT_TRUE(report.outputs.isEmpty());
    // The stopped step counts as one failure with reason "stopped". Later steps of the tab never
    // start, and Invert logs two rows before the end row.
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].step, "Invert");
    EXPECT_EQ(report.failures[0].reason, "stopped");
    QStringList operations;
    for (const LogRow& r : log.rowsFrom(0))
        operations << r.operation;
    EXPECT_EQ(operations, (QStringList{"Start transform", "Invert", "Invert", "End transform"}));
    EXPECT_EQ(wavFiles(dir.path()), QStringList{"long.wav"});   // no output, no temporary file
}

namespace {

// Root mean square of frames [first, first + count) of interleaved stereo samples.
double rmsOf(const QVector<qint16>& stereo, qint64 first, qint64 count)
{
    double sum = 0;
    // Indices 2·first up to 2·(first + count) cover both channels of each frame. The mean is then
    // taken over samples, not frames.
    for (qint64 i = 2 * first; i < 2 * (first + count); ++i)
        sum += double(stereo[i]) * stereo[i];
    return std::sqrt(sum / double(2 * count));
}

} // namespace

// A chain applies its effects in the order given, each to the result of the one before, into one file;
// Fade then Reverse is not Reverse then Fade. Frames outside the selection are copied unchanged, and a
// chain that changes the selection's length (Resample) keeps the frames after it.
TEST(TransformChain, EffectsApplyInTheOrderGivenIntoOneFile)
{
    QTemporaryDir dir;
    const QString input = makeClip(dir.path(), {"tone.wav", 44100, 2, 1000, 2.0});
    Workbench bench;
    bench.setInputPath(input);
    bench.setSelection(0, 100);
    Recorder rec;
    // A chain writes one file, "<base>_chain.wav", and its step rows name that file.
    const TransformReport fadeFirst = bench.runChain({"Fade", "Reverse"}, rec);
    ASSERT_EQ(fadeFirst.outputs, QStringList{dir.filePath("tone_chain.wav")}) << fadeFirst.failures.value(0).reason.toStdString();
    EXPECT_EQ(rec.operations(), (QStringList{"Start transform", "Fade", "Reverse", "End transform"}));
    EXPECT_EQ(rec.rows[1].file, "tone_chain.wav");
    EXPECT_DOUBLE_EQ(rec.lastProgress, 1.0);
    // rec keeps collecting rows across runs. The same chain name already exists, so this run
    // writes "tone_chain (2).wav" instead of overwriting it. Lowercase effect names are accepted.
    const TransformReport reverseFirst = bench.runChain({"reverse", "fade"}, rec);
    ASSERT_EQ(reverseFirst.outputs, QStringList{dir.filePath("tone_chain (2).wav")});
    EXPECT_EQ(wavFiles(dir.path()), (QStringList{"tone.wav", "tone_chain (2).wav", "tone_chain.wav"}))
        << "no step file is left behind";

    // Fade rises from 0 % to 100 %: reversed afterwards, the sound falls.
    const QVector<qint16> falls = decodeWithSox(fadeFirst.outputs[0]), rises = decodeWithSox(reverseFirst.outputs[0]);
    // The two-second tone fills 88200 stereo frames, and this chain keeps the length.
    ASSERT_EQ(falls.size(), 2 * 88200);
    // 8820 frames is the first or last 0.2 s. Fade then Reverse must be over four times louder at
    // the start than at the end, and the other order the reverse.
    EXPECT_GT(rmsOf(falls, 0, 8820), 4 * rmsOf(falls, 88200 - 8820, 8820));
    EXPECT_LT(4 * rmsOf(rises, 0, 8820), rmsOf(rises, 88200 - 8820, 8820));

    // Resample (shorter selection) then Invert on the middle half: head and tail stay as they were.
    bench.setSelection(25, 75);
    const TransformReport resampled = bench.runChain({"Resample", "Invert"}, rec);
    ASSERT_EQ(resampled.outputs.size(), 1);
    const QVector<qint16> in = decodeWithSox(input), out = decodeWithSox(resampled.outputs[0]);
    const qint64 middle = 44100, shortened = qRound(44100 / 1.2);
    EXPECT_NEAR(double(out.size() / 2), double(88200 - middle + shortened), 3);
    // The 22050 frames before the selection match the input.
    for (qint64 i = 0; i < 2 * 22050; ++i)
        ASSERT_EQ(out[i], in[i]) << "head " << i;
    // tailOut is the first of the last 22050 output frames. They must equal the input from frame
    // 66150, the end of the selection, so the frames after a shortened selection are kept and
    // moved up.
    const qint64 tailOut = out.size() / 2 - 22050;
    for (qint64 i = 0; i < 2 * 22050; ++i)
        ASSERT_EQ(out[2 * tailOut + i], in[2 * 66150 + i]) << "tail " << i;

    // An unknown effect writes nothing and says which.
    const TransformReport bad = bench.runChain({"Amplify", "Wobble"}, rec);
    EXPECT_TRUE(bad.outputs.isEmpty());
    ASSERT_EQ(bad.failures.size(), 1);
    EXPECT_TRUE(bad.failures[0].reason.contains("Wobble"));
    EXPECT_EQ(rec.rows.last().operation, "End transform");
    EXPECT_EQ(rec.rows[rec.rows.size() - 2].picture, LogPicture::Failed);
}

TEST(TransformChain, TheWaveformShowsTheInput)
{
    QTemporaryDir dir;
    // A one-second mono 440 Hz tone, 22050 frames.
    const QString input = makeClip(dir.path(), {"tone.wav", 22050, 1, 440, 1.0});
    Waveform wave;
    // 100 columns over 22050 frames is about 220 frames each, about four cycles of 440 Hz. So each
    // column must hold a positive and a negative peak.
    ASSERT_TRUE(readWaveform(input, 100, wave));
    EXPECT_EQ(wave.frames, 22050);
    EXPECT_EQ(wave.rate, 22050);
    ASSERT_EQ(wave.low.size(), 100);
    for (int c = 0; c < 100; ++c) {
        EXPECT_GT(wave.high[c], 0.3f) << c;
        EXPECT_LT(wave.low[c], -0.3f) << c;
    }
    // A missing file returns false and leaves the waveform empty, though it held the earlier clip.
    EXPECT_FALSE(readWaveform(dir.filePath("none.wav"), 100, wave));
    EXPECT_TRUE(wave.isEmpty());
}
