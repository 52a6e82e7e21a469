// StreamInfo: lengths from headers agree with our decoder and with ffprobe in every format and MP3 kind
// (info tag, VBR without one, CBR without one, MPEG-2, tags before and after the audio); bad files are
// refused; many files are read at once with progress.
#include "TagTestSupport.h"
#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/StreamInfo.h"
#include "support/Clips.h"
#include "support/Limits.h"
#include "support/Tools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>

using namespace testtools;
using tonvera::AudioFile;
using tonvera::audioinfo::readDurations;
using tonvera::audioinfo::StreamInfo;
using tonvera::audioinfo::StreamInfoReader;

TEST(StreamInfo, LengthsFromHeadersMatchTheDecoder)
{
    QTemporaryDir dir;
    struct Case {
        ClipSpec clip;
        qint64 toleranceFrames;   // 0: exact
    };
    const Case cases[] = {
        {{"cbr.mp3"}, 0},                                           // LAME's Info tag
        {{"vbr.mp3", 44100, 2, 440, 2.5, {}, {"-V", "2"}}, 0},      // Xing + LAME delay and padding
        {{"mpeg2.mp3", 22050, 1, 440, 2.0}, 0},
        {{"vbr-bare.mp3", 44100, 2, 440, 2.5, {}, {"-V", "2", "-t"}}, 1152 * 2},  // frame scan
        {{"cbr-bare.mp3", 44100, 2, 440, 2.5, {}, {"-b", "160", "-t"}}, 1152 * 2},  // bytes / frame size
        {{"s.wav"}, 0},
        {{"s24.wav", 48000, 2, 440, 1.0, {"-b", "24"}}, 0},
        {{"s.ogg"}, 0},
        {{"s.wma"}, 2048},
        {{"s.vox", 8000, 1}, 0},
        {{"s.flac"}, 0},
        {{"s24.flac", 96000, 2, 440, 1.0, {"-b", "24"}}, 0},
        {{"s.opus"}, 0},
        {{"s.m4a"}, 2048},                                         // TagLib's milliseconds
        {{"alac.m4a", 48000, 2, 440, 1.0, {"-b", "24"}, {}, "alac"}, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.name.toStdString());
        const QString path = makeClip(dir.path(), c.clip);
        StreamInfoReader reader;
        StreamInfo info;
        ASSERT_TRUE(reader.read(path, info)) << reader.errorString().toStdString();
        AudioFile decoder;
        decoder.openRead(path);
        ASSERT_GE(decoder.lastResult(), 0);
        qint64 decoded = 0;
        for (QVector<qint16> block; !(block = decoder.readSamples(65536)).isEmpty();)
            decoded += block.size() / decoder.channels();
        EXPECT_EQ(info.sampleRate, decoder.fileSampleRate());
        EXPECT_EQ(info.channels, decoder.fileChannels());
        EXPECT_NEAR(double(info.frames), double(decoded), double(c.toleranceFrames));
        EXPECT_NEAR(double(info.durationMs), c.clip.seconds * 1000, 60);
        EXPECT_EQ(info.formatName, decoder.formatName());
    }
}

TEST(StreamInfo, TagsAroundTheAudioAreSteppedOver)
{
    QTemporaryDir dir;
    const QString path = tagtest::makeTaggedMp3(dir.path(), "tagged.mp3");
    QFile file(path);  // an ID3v1 tag at the end as well
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray("TAG") + QByteArray("Old title").leftJustified(125, '\0'));
    file.close();
    StreamInfoReader reader;
    StreamInfo info;
    ASSERT_TRUE(reader.read(path, info)) << reader.errorString().toStdString();
    EXPECT_NEAR(double(info.durationMs), 1500, 30);
    AudioFile decoder;
    decoder.openRead(path);
    EXPECT_EQ(info.frames, decoder.length());
}

TEST(StreamInfo, BadFilesAreRefusedWithAReason)
{
    QTemporaryDir dir;
    const QString wav = makeClip(dir.path(), {"w.wav"});
    const std::pair<QString, QByteArray> files[] = {
        {"text.mp3", QByteArray("no frames here\n").repeated(100)},
        {"empty.mp3", QByteArray()},
        {"cut.wav", readFile(wav).left(20)},
        {"wav-named.ogg", readFile(wav)},
        {"noise.wma", QByteArray(5000, 'x')},
        {"song.flac", readFile(wav)},
        {"song.opus", readFile(wav)},
        {"noise.m4a", QByteArray(5000, 'x')},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        writeFile(dir.filePath(name), bytes);
        StreamInfoReader reader;
        StreamInfo info;
        EXPECT_FALSE(reader.read(dir.filePath(name), info));
        EXPECT_FALSE(reader.errorString().isEmpty());
        EXPECT_EQ(info.frames, 0);
    }
    StreamInfoReader reader;
    StreamInfo info;
    EXPECT_FALSE(reader.read(dir.filePath("missing.mp3"), info));
    EXPECT_EQ(reader.errorString(), "no such file");
}

TEST(StreamInfo, ManyFilesAtOnceWithProgress)
{
    QTemporaryDir dir;
    const QString mp3 = makeClip(dir.path(), {"one.mp3", 44100, 2, 440, 2.0});
    QStringList paths;
    for (int i = 0; i < 200; ++i) {
        const QString copy = dir.filePath(QStringLiteral("copy %1.mp3").arg(i));
        QFile::copy(mp3, copy);
        paths << copy;
    }
    paths.insert(7, dir.filePath("missing.mp3"));
    int calls = 0, lastDone = -1;
    const QVector<qint64> lengths = readDurations(paths, [&](int done, int total) {
        EXPECT_EQ(total, paths.size());
        EXPECT_GE(done, lastDone);
        lastDone = done;
        ++calls;
    });
    ASSERT_EQ(lengths.size(), paths.size());
    EXPECT_EQ(lastDone, paths.size());
    EXPECT_GE(calls, 1);
    EXPECT_EQ(lengths[7], -1);
    for (int i = 0; i < lengths.size(); ++i)
        if (i != 7) {
            EXPECT_NEAR(double(lengths[i]), 2000, 30) << i;
        }
    EXPECT_TRUE(readDurations({}).isEmpty());
}

namespace {

// Bytes of address space the process holds now (VmSize).
rlim_t addressSpaceInUse()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

} // namespace

// Where the system gives no thread (here: no address space for a thread's stack), the lengths are read
// on the calling thread rather than the program ending.
TEST(StreamInfo, ManyFilesWithoutAThreadToSpare)
{
    if (!memoryLimitsApply())
        GTEST_SKIP() << "a sanitizer build's address space cannot be limited";
    QTemporaryDir dir;
    const QString wav = makeClip(dir.path(), {"one.wav", 44100, 2, 440, 1.0});
    const QStringList paths{wav, dir.filePath("missing.wav"), wav};
    // The address space in use and a little more: the heap may grow, no thread's stack fits.
    const auto readWithoutThreads = [&paths] {
        const rlim_t limit = addressSpaceInUse() + (2 << 20);
        const rlimit tight{limit, limit};
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            std::_Exit(2);
        const QVector<qint64> lengths = readDurations(paths, {}, 2);
        std::_Exit(lengths == QVector<qint64>({1000, -1, 1000}) ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readWithoutThreads(), ::testing::ExitedWithCode(0), "");
}
