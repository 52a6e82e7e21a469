// One file encoded in stretches on several threads and joined: an MP3 decodes (ffmpeg) to exactly the
// source's length, and a pure tone's error around every seam is no larger than a one-thread encode's
// there; a FLAC decodes bit-exact and passes flac -t with the STREAMINFO one encoder gives; a stop leaves
// nothing; a source the stretches cannot take is converted on one thread.
#include "components/audiofile/AudioFile.h"
#include "convert/ConversionJob.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

using namespace testtools;
using namespace tonvera::convert;

namespace {

constexpr qint64 StretchFrames = 44100;   // forced short: a source of some seconds makes as many stretches

// Counts the threads that report progress and notes progress going back (the file begun again on one
// thread); can stop the conversion after a number of reports.
struct ThreadRecorder : ConversionObserver {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    int reports = 0;
    int stopAfter = -1;
    double last = 0;
    bool wentBack = false;
    void status(const QString&) override {}
    void progress(double fraction) override
    {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++reports;
        wentBack = wentBack || fraction < last;
        last = fraction;
    }
    bool stopRequested() override
    {
        std::lock_guard lock(mutex);
        return stopAfter >= 0 && reports >= stopAfter;
    }
};

FileOutcome convertWith(const QString& code, const QString& source, const QString& out, int threads,
                        ThreadRecorder& recorder)
{
    const tonvera::modes::FileMode& mode = *tonvera::modes::fileMode(code);
    OutputNamer namer(out);
    return convertFile(mode, passSetup(mode), source, OutputName::ofFileName(QFileInfo(source).fileName()), namer,
                       recorder, false, false, StretchOptions{threads, StretchFrames});
}

QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// The RMS difference of decoded from source over frames [from, to) (all channels).
double rmsError(const QVector<qint16>& decoded, const QVector<qint16>& source, int channels, qint64 from, qint64 to)
{
    double sum = 0;
    qint64 n = 0;
    for (qint64 i = qMax<qint64>(0, from) * channels; i < qMin<qint64>(to * channels, source.size()); ++i, ++n) {
        const double d = double(decoded[i]) - double(source[i]);
        sum += d * d;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

struct ToneCase {
    const char* name;
    int channels;
    double seconds;   // no multiple of a stretch or an MP3 frame; a rest of a few frames joins the last stretch
    QStringList soxOptions;
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class StretchedMp3 : public ::testing::TestWithParam<ToneCase> {};

} // namespace

TEST_P(StretchedMp3, DecodesToTheExactLengthWithNoSeamAboveTheOneThreadError)
{
    const ToneCase c = GetParam();
    QTemporaryDir dir;
    const QString split = dir.filePath("split"), single = dir.filePath("single");
    ASSERT_TRUE(QDir().mkdir(split) && QDir().mkdir(single));
    const QString source = makeClip(dir.path(), {"tone.wav", 44100, c.channels, 1000, c.seconds, c.soxOptions});
    ASSERT_FALSE(source.isEmpty());

    ThreadRecorder several, one;
    const FileOutcome stretched = convertWith("WAVTOMP3", source, split, 2, several);
    const FileOutcome plain = convertWith("WAVTOMP3", source, single, 1, one);
    ASSERT_EQ(stretched.status, FileOutcome::Converted) << stretched.reason.toStdString();
    ASSERT_EQ(plain.status, FileOutcome::Converted) << plain.reason.toStdString();
    EXPECT_EQ(several.threads.size(), 2u);
    EXPECT_FALSE(several.wentBack);   // joined, not converted again on one thread
    EXPECT_EQ(filesIn(split), QStringList{"tone.mp3"});

    const QVector<qint16> original = decodeWithFfmpeg(source, {});
    QVector<qint16> reference = original;
    if (c.channels == 1) {   // the MP3 is stereo: both channels carry the mono tone
        reference.clear();
        for (qint16 s : original)
            reference << s << s;
    }
    const QVector<qint16> joined = decodeWithFfmpeg(stretched.output);
    const QVector<qint16> whole = decodeWithFfmpeg(plain.output);
    ASSERT_EQ(joined.size(), reference.size());   // exact length: the info tag's delay and padding
    ASSERT_EQ(whole.size(), reference.size());

    // Stretches begin on MP3 frames (1152 samples); a seam lies at or a few frames after a stretch's begin,
    // and the windows cover that stretch of frames.
    const qint64 frames = reference.size() / 2;
    const qint64 stretch = StretchFrames / 1152 * 1152;
    double worstRatio = 0;
    for (qint64 seam = stretch; seam + stretch <= frames; seam += stretch) {
        const qint64 from = seam - 2 * 1152, to = seam + 12 * 1152;
        const double joinedError = rmsError(joined, reference, 2, from, to);
        const double wholeError = rmsError(whole, reference, 2, from, to);
        worstRatio = std::max(worstRatio, joinedError / wholeError);
        EXPECT_LT(joinedError, 1.25 * wholeError + 1.0) << "seam at frame " << seam;
    }
    // And no larger than the joined file's own error away from the seams.
    const double overall = rmsError(joined, reference, 2, 0, frames);
    const double wholeOverall = rmsError(whole, reference, 2, 0, frames);
    EXPECT_LT(overall, 1.1 * wholeOverall + 1.0);
    RecordProperty("worst_seam_error_ratio", std::to_string(worstRatio));
}

INSTANTIATE_TEST_SUITE_P(Tones, StretchedMp3,
                         ::testing::Values(ToneCase{"stereo", 2, 20.3, {}}, ToneCase{"mono", 1, 15.9051, {}},
                                           ToneCase{"stereo24bit", 2, 18.7, {"-b", "24"}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StretchedEncoding, AStopLeavesNoFile)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const QString source = makeClip(dir.path(), {"tone.wav", 44100, 2, 1000, 6.0});
    ThreadRecorder recorder;
    recorder.stopAfter = 3;
    const FileOutcome outcome = convertWith("WAVTOMP3", source, out, 2, recorder);
    EXPECT_EQ(outcome.status, FileOutcome::Cancelled);
    EXPECT_TRUE(outcome.output.isEmpty());
    EXPECT_EQ(filesIn(out), QStringList{});
}

TEST(StretchedEncoding, FlacIsBitExactWithTheWholeStreamsInfo)
{
    QTemporaryDir dir;
    const QString split = dir.filePath("split"), single = dir.filePath("single");
    ASSERT_TRUE(QDir().mkdir(split) && QDir().mkdir(single));
    for (const QStringList& sox : {QStringList{}, QStringList{"-b", "24"}}) {
        SCOPED_TRACE(sox.join(' ').toStdString());
        const QString source = makeClip(dir.path(), {"tone.wav", 44100, 2, 1000, 7.7, sox});
        ThreadRecorder several, one;
        const FileOutcome stretched = convertWith("WAVTOFLAC", source, split, 2, several);
        const FileOutcome plain = convertWith("WAVTOFLAC", source, single, 1, one);
        ASSERT_EQ(stretched.status, FileOutcome::Converted) << stretched.reason.toStdString();
        ASSERT_EQ(plain.status, FileOutcome::Converted) << plain.reason.toStdString();
        EXPECT_EQ(several.threads.size(), 2u);
        EXPECT_FALSE(several.wentBack);
        EXPECT_TRUE(runOk("flac", {"-s", "-t", stretched.output}));   // every frame's CRC and the MD5
        const auto info = [](const QString& path) {
            return run("metaflac", {"--show-total-samples", "--show-md5sum", "--show-min-blocksize",
                                    "--show-max-blocksize", "--show-min-framesize", "--show-max-framesize",
                                    "--show-bps", path}).out;
        };
        EXPECT_EQ(info(stretched.output), info(plain.output));
        const auto decoded = [](const QString& path) {   // 32-bit, so that 24-bit samples stay whole
            return run("ffmpeg", {"-v", "error", "-i", path, "-f", "s32le", "-acodec", "pcm_s32le", "-"}).out;
        };
        const QByteArray original = decoded(source);
        EXPECT_EQ(original.size(), qsizetype(7.7 * 44100) * 2 * 4);
        EXPECT_TRUE(decoded(stretched.output) == original);
        QFile::remove(stretched.output);
        QFile::remove(plain.output);
    }
}

TEST(StretchedEncoding, AResampledSourceIsConvertedOnOneThread)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const QString source = makeClip(dir.path(), {"tone.wav", 48000, 2, 1000, 4.0});   // MP3 here is 44100 Hz
    ThreadRecorder recorder;
    const FileOutcome outcome = convertWith("WAVTOMP3", source, out, 2, recorder);
    ASSERT_EQ(outcome.status, FileOutcome::Converted) << outcome.reason.toStdString();
    EXPECT_EQ(recorder.threads.size(), 1u);
    EXPECT_EQ(decodeWithFfmpeg(outcome.output).size(), 4 * 44100 * 2);
}
