// AudioFile reading: one clip per format and variant, made by independent tools, read and compared
// with the tone it carries and with an independent decoder; exact seeking; damaged files.
#include "components/audiofile/AudioFile.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testtools;
using tonvera::AudioFile;

namespace {

// Reads the whole file in blocks of `block` frames.
QVector<qint16> readAll(AudioFile& file, int block = 4096)
{
    // Each block is appended until readSamples returns an empty one, which marks the end; the
    // guard caps the loop at 100000 blocks so a reader that never returns empty cannot keep the
    // test running forever.
    QVector<qint16> all;
    for (int guard = 0; guard < 100000; ++guard) {
        const QVector<qint16> part = file.readSamples(block);
        if (part.isEmpty())
            break;
        all += part;
    }
    return all;
}

// Largest difference between two sample arrays over their common part.
int maxDifference(const QVector<qint16>& a, const QVector<qint16>& b, qsizetype from = 0, qsizetype count = -1)
{
    // With count -1 the compare covers the shorter array. Otherwise it stops at from + count,
    // clipped to that size: sizes 10 and 8 with from 2 and count 3 compare indices 2 to 4.
    const qsizetype end = count < 0 ? qMin(a.size(), b.size()) : qMin(qMin(a.size(), b.size()), from + count);
    // Differences are taken as int so a full-scale swing such as 32767 against -32768 does not
    // overflow qint16.
    int worst = 0;
    for (qsizetype i = from; i < end; ++i)
        worst = qMax(worst, qAbs(int(a[i]) - int(b[i])));
    return worst;
}

// One row per clip, holding the spec that makeClip builds it from and what AudioFile must report
// for it.
struct ReadCase {
    ClipSpec clip;
    QString format;          // FormatName
    int fileChannels;
    bool exactLength;        // Length is the exact frame count
    // A tolerance of 1 for the 24-bit, 32-bit and float sources allows a different rounding to 16
    // bits. The six-channel clip is not compared sample by sample because the reader gives it as
    // two channels.
    int sampleTolerance;     // against ffmpeg's (or sox's) decode; -1: not compared sample by sample
};

} // namespace

TEST(AudioFileRead, EveryFormatAndVariantMatchesItsSource)
{
    QTemporaryDir dir;
    // The noise image is handed to lame with --ti for picture.mp3, so that MP3 carries an embedded
    // picture ahead of its audio.
    const QString png = dir.filePath("cover.png");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "nullsrc=s=400x400,geq=random(1)*255:128:128",
                                 "-frames:v", "1", png}));
    const ReadCase cases[] = {
        {{"tone.wav"}, "WAV", 2, true, 0},
        {{"u8.wav", 44100, 2, 440, 1.5, {"-b", "8"}}, "WAV", 2, true, 0},
        {{"s24-extensible.wav", 44100, 2, 440, 1.5, {"-b", "24"}}, "WAV", 2, true, 1},
        {{"s32.wav", 44100, 2, 440, 1.5, {"-b", "32", "-e", "signed-integer"}}, "WAV", 2, true, 1},
        {{"float48k.wav", 48000, 2, 440, 1.5, {"-b", "32", "-e", "floating-point"}}, "WAV", 2, true, 1},
        {{"mono8k.wav", 8000, 1, 440}, "WAV", 1, true, 0},
        {{"mono22k.wav", 22050, 1, 440}, "WAV", 1, true, 0},
        {{"six-channels.wav", 44100, 6, 440}, "WAV", 6, true, -1},
        {{"cbr.mp3"}, "MP3", 2, true, 1},
        {{"vbr.mp3", 44100, 2, 440, 1.5, {}, {"-V", "4"}}, "MP3", 2, true, 1},
        {{"mono22k.mp3", 22050, 1, 440, 1.5, {}, {"-b", "64"}}, "MP3", 1, true, 1},
        {{"picture.mp3", 44100, 2, 440, 1.5, {}, {"-b", "192", "--ti", png}}, "MP3", 2, true, 1},
        {{"tone.ogg"}, "Ogg Vorbis", 2, true, -1},
        {{"wmav1.wma", 44100, 2, 440, 1.5, {}, {}, "wmav1"}, "WMA", 2, false, -1},
        {{"wmav2.wma"}, "WMA", 2, false, -1},
        {{"tone.vox", 8000, 1, 440}, "VOX", 1, true, 0},
        {{"klänge – ünïcödé.ogg", 44100, 1, 440}, "Ogg Vorbis", 1, true, -1},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.clip.name.toStdString());
        const QString path = makeClip(dir.path(), c.clip);
        ASSERT_FALSE(path.isEmpty());
        // A VOX file is read at 8000 Hz whatever rate the row names. Frames are seconds times
        // rate, so 1.5 s at 22050 Hz is 33075 frames.
        const int rate = c.format == "VOX" ? 8000 : c.clip.rate;
        const qint64 frames = qint64(c.clip.seconds * rate);

        AudioFile file;
        file.openRead(path);
        ASSERT_GE(file.lastResult(), 0) << file.errorString().toStdString();
        EXPECT_EQ(file.formatName(), c.format);
        EXPECT_EQ(file.fileSampleRate(), rate);
        EXPECT_EQ(file.sampleRate(), rate);
        EXPECT_EQ(file.fileChannels(), c.fileChannels);
        // The reader delivers at most two channels, so the six-channel WAV reads as stereo while
        // fileChannels still reports 6.
        EXPECT_EQ(file.channels(), qMin(c.fileChannels, 2));
        const int channels = file.channels();
        const QVector<qint16> all = readAll(file);
        const qint64 got = all.size() / channels;
        if (c.exactLength) {
            EXPECT_EQ(file.length(), frames);
            EXPECT_EQ(got, frames);
        } else {
            // WMA rows only need a length within 5 percent: 1.5 s at 44100 Hz is 66150 frames, so
            // the allowance is about 3307 frames.
            EXPECT_NEAR(double(file.length()), double(frames), frames * 0.05);
            EXPECT_NEAR(double(got), double(frames), frames * 0.05);
        }
        EXPECT_NEAR(dominantFrequency(all, channels, rate), c.clip.freqHz, 10);
        if (c.sampleTolerance >= 0) {
            // VOX has no header, so sox is told the type, rate and channel count. For VOX the
            // allowed difference is widened by 16 over the row's tolerance.
            const QVector<qint16> reference = c.format == "VOX"
                                                  ? decodeWithSox(path, {"-t", "vox", "-r", "8000", "-c", "1"})
                                                  : decodeWithFfmpeg(path);
            // maxDifference looks only at the common part, so the sizes are compared here as well.
            EXPECT_EQ(reference.size(), all.size());
            EXPECT_LE(maxDifference(all, reference), c.sampleTolerance + (c.format == "VOX" ? 16 : 0));
        }

        // SeekFrame lands on the frame asked for: forward, backward, near the end, the start.
        for (const qint64 target : {got / 2, qint64(1000), got - 300, qint64(0)}) {
            SCOPED_TRACE(target);
            // After readAll the position is at the end, so the targets exercise seeks backward,
            // forward, near the end and back to the start.
            EXPECT_EQ(file.seekFrame(target), target);
            const QVector<qint16> part = file.readSamples(256);
            ASSERT_EQ(part.size(), qMin<qint64>(256, got - target) * channels);
            // The 256 frames after a seek may differ by at most 2 from the same span of the
            // straight read.
            EXPECT_LE(maxDifference(part, all.mid(target * channels, part.size())), 2);
        }
    }
}

TEST(AudioFileRead, SeekingInLongCompressedFilesMatchesAStraightRead)
{
    // Noise makes the MP3 encoder lean on its bit reservoir, the hardest case for landing mid-stream.
    QTemporaryDir dir;
    const QString source = dir.filePath("noise.wav");
    // Twenty seconds of 16-bit stereo pink noise is the source for all three compressed files.
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "20", "pinknoise",
                              "vol", "0.5"}));
    const QString vbr = dir.filePath("noise-vbr.mp3");
    ASSERT_TRUE(runOk("lame", {"--quiet", "-V", "2", source, vbr}));
    const QString lowRate = dir.filePath("noise-32k.mp3");
    // A 32 kbit/s MP3 resampled to 22.05 kHz gives a second MP3 layout beside the VBR file.
    ASSERT_TRUE(runOk("lame", {"--quiet", "-b", "32", "--resample", "22.05", source, lowRate}));
    const QString wma = dir.filePath("noise.wma");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", source, "-c:a", "wmav2", wma}));
    for (const QString& path : {vbr, lowRate, wma}) {
        SCOPED_TRACE(path.toStdString());
        AudioFile file;
        file.openRead(path);
        ASSERT_GE(file.lastResult(), 0);
        const QVector<qint16> all = readAll(file, 10000);
        const int channels = file.channels();
        const qint64 frames = all.size() / channels;
        for (const qint64 target : {frames * 3 / 4, frames / 3, qint64(5), frames - 1, frames / 2 + 1151}) {
            SCOPED_TRACE(target);
            // ASSERT rather than EXPECT, because the reads that follow assume the position landed
            // exactly.
            ASSERT_EQ(file.seekFrame(target), target);
            const QVector<qint16> part = file.readSamples(3000);
            // At target frames - 1 only one frame remains, so the read returns exactly channels
            // samples.
            ASSERT_EQ(part.size(), qMin<qint64>(3000, frames - target) * channels);
            // For these files a seek must reproduce the straight read with no difference at all.
            EXPECT_EQ(maxDifference(part, all.mid(target * channels, part.size())), 0);
        }
        // A seek past the end stops at the last frame count, and a read from there returns
        // nothing.
        EXPECT_EQ(file.seekFrame(frames + 1000), frames);
        EXPECT_TRUE(file.readSamples(100).isEmpty());
    }
}
