// AudioFile writing: each target written from a tone and checked by independent decoders; outputs
// that cannot be created leave nothing behind.
#include "components/audiofile/AudioFile.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace testtools;
using tonvera::AudioFile;

namespace {

// Copies source into output through two AudioFiles in blocks of an odd size (so converted blocks come
// in odd and even counts); returns the frames written.
qint64 copyThrough(const QString& source, const QString& output, const std::function<void(AudioFile&)>& setUp)
{
    AudioFile reader, writer;
    reader.openRead(source);
    EXPECT_GE(reader.lastResult(), 0);
    setUp(writer);
    writer.setInputFormat(reader.sampleRate(), reader.channels());
    writer.openWrite(output);
    EXPECT_GE(writer.lastResult(), 0) << writer.errorString().toStdString();
    qint64 frames = 0;
    for (;;) {
        const QVector<qint16> block = reader.readSamples(reader.sampleRate() / 3 + 1);
        if (block.isEmpty())
            break;
        writer.writeSamples(block);
        EXPECT_GE(writer.lastResult(), 0);
        frames += block.size() / reader.channels();
    }
    writer.close();
    EXPECT_GE(writer.lastResult(), 0) << writer.errorString().toStdString();
    return frames;
}

struct WriteCase {
    const char* name;
    ClipSpec source;
    std::function<void(AudioFile&)> setUp;
    QString codec;           // as ffprobe names it; empty for VOX (checked with sox)
    int rate;
    int channels;
    int bitRate;             // bits per second expected by ffprobe, 0 when not checked
};

} // namespace

TEST(AudioFileWrite, EveryTargetIsReadByIndependentDecoders)
{
    QTemporaryDir dir;
    const ClipSpec stereo{"stereo.wav", 44100, 2, 1000};
    const ClipSpec mono22k{"mono22k.wav", 22050, 1, 1000};
    const ClipSpec mono48k{"mono48k.wav", 48000, 1, 1000};
    const WriteCase cases[] = {
        {"cbr320.mp3", stereo, [](AudioFile& w) { w.mp3Settings() = {44100, 2, 320}; }, "mp3", 44100, 2, 320000},
        {"upsampled.mp3", mono22k, [](AudioFile& w) { w.mp3Settings() = {44100, 2, 320}; }, "mp3", 44100, 2, 320000},
        {"defaults.mp3", mono22k, [](AudioFile&) {}, "mp3", 22050, 1, 128000},
        {"abr128.ogg", mono48k, [](AudioFile& w) { w.setOggFormat(44100, 2, 128); }, "vorbis", 44100, 2, 0},
        {"defaults.ogg", mono48k, [](AudioFile&) {}, "vorbis", 48000, 1, 0},
        {"profile41.wma", mono22k, [](AudioFile& w) { w.setWmaFormat(41); }, "wmav2", 44100, 2, 128000},
        {"profile10.wma", stereo, [](AudioFile& w) { w.setWmaFormat(10); }, "wmav2", 22050, 1, 32000},
        {"input-format.wav", mono22k, [](AudioFile& w) { w.setWavFormat(""); }, "pcm_s16le", 22050, 1, 0},
        {"pcm24.wav", stereo, [](AudioFile& w) { w.setPcmFormat(48000, 1, 24); }, "pcm_s24le", 48000, 1, 0},
        {"pcm8.wav", stereo, [](AudioFile& w) { w.setWavFormat("8"); }, "pcm_u8", 44100, 2, 0},
        {"variant0.vox", stereo, [](AudioFile& w) { w.setVoxFormat(0); }, "", 8000, 1, 0},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = makeClip(dir.path(), c.source);
        const QString output = dir.filePath(c.name);
        ASSERT_EQ(copyThrough(source, output, c.setUp), qint64(c.source.seconds * c.source.rate));

        QVector<qint16> decoded;
        if (c.codec.isEmpty()) {
            decoded = decodeWithSox(output, {"-t", "vox", "-r", "8000", "-c", "1"});
            EXPECT_NEAR(decoded.size(), c.source.seconds * 8000, 1);
        } else {
            const ProbeInfo info = probe(output);
            EXPECT_EQ(info.codec, c.codec);
            EXPECT_EQ(info.sampleRate, c.rate);
            EXPECT_EQ(info.channels, c.channels);
            EXPECT_NEAR(info.durationSec, c.source.seconds, 0.1);  // the container's own figure
            if (c.bitRate) {
                EXPECT_EQ(info.bitRate, c.bitRate);
            }
            decoded = decodeWithFfmpeg(output);
            EXPECT_NEAR(decoded.size() / double(c.channels * c.rate), c.source.seconds, 0.06);
        }
        EXPECT_NEAR(dominantFrequency(decoded, c.channels, c.rate), 1000, 10);

        // Our own reader sees the same format, and the exact length where the format keeps it.
        AudioFile back;
        back.openRead(output);
        ASSERT_GE(back.lastResult(), 0);
        EXPECT_EQ(back.sampleRate(), c.rate);
        EXPECT_EQ(back.channels(), c.channels);
        if (c.codec != "wmav2" && c.codec != "vorbis") {
            EXPECT_NEAR(double(back.length()), c.source.seconds * c.rate, 2);
        }
    }
}

TEST(AudioFileWrite, Mp3CarriesALameInfoTagForGaplessPlayback)
{
    QTemporaryDir dir;
    const QString source = makeClip(dir.path(), {"odd-length.wav", 44100, 2, 440, 1.234});
    const QString output = dir.filePath("gapless.mp3");
    const qint64 frames = copyThrough(source, output, [](AudioFile& w) { w.mp3Settings() = {44100, 2, 320}; });
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(400);
    EXPECT_TRUE(head.contains("Info") && head.contains("LAME")) << "no Xing/LAME frame at the start";
    // FFmpeg trims encoder delay and padding from the tag: exactly the frames written come back.
    EXPECT_EQ(decodeWithFfmpeg(output).size(), frames * 2);
}

TEST(AudioFileWrite, SettingsAndOutputsThatCannotBeUsedLeaveNothingBehind)
{
    QTemporaryDir dir;
    AudioFile writer;
    QVector<int> errors;
    QObject::connect(&writer, &AudioFile::fileError, [&](int code) { errors << code; });

    writer.openWrite(dir.filePath("missing-folder/out.mp3"));
    EXPECT_EQ(writer.lastResult(), AudioFile::ErrorCreate);
    writer.openWrite(dir.filePath("out.aiff"));
    EXPECT_EQ(writer.lastResult(), AudioFile::ErrorUnsupported);
    writer.setWmaFormat(999);
    EXPECT_LT(writer.lastResult(), 0);
    writer.setVoxFormat(7);
    EXPECT_LT(writer.lastResult(), 0);
    writer.setWavFormat("12 bits");
    EXPECT_LT(writer.lastResult(), 0);
    writer.setInputFormat(44100, AudioFile::MaxChannels + 1);   // six or eight are taken: targets keep them
    EXPECT_LT(writer.lastResult(), 0);
    writer.mp3Settings() = {44100, 2, 7};  // no such MP3 bit rate
    writer.openWrite(dir.filePath("bad-rate.mp3"));
    EXPECT_LT(writer.lastResult(), 0);
    writer.setOggFormat(8000, 2, 500);  // far above what Vorbis gives at 8 kHz
    writer.openWrite(dir.filePath("bad-rate.ogg"));
    EXPECT_LT(writer.lastResult(), 0);
    EXPECT_EQ(errors.size(), 8);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "a failed create left a file";

    writer.writeSamples(QVector<qint16>(100));
    EXPECT_EQ(writer.lastResult(), AudioFile::ErrorNotOpen);
    writer.close();  // harmless with nothing open

    // Discarding an output removes it; closing a reader opened meanwhile is harmless.
    writer.setWavFormat("");
    writer.openWrite(dir.filePath("unwanted.wav"));
    ASSERT_GE(writer.lastResult(), 0);
    writer.writeSamples(QVector<qint16>(2000));
    writer.discard();
    EXPECT_FALSE(QFile::exists(dir.filePath("unwanted.wav")));
}
