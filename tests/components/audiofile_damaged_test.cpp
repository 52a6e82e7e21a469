// Damaged, empty, foreign and missing files pass through AudioFile without a crash or a hang:
// either the open fails (LastResult < 0, empty FormatName, FileError raised) or the data ends cleanly.
#include "components/audiofile/AudioFile.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <limits>

using namespace testtools;
using tonvera::AudioFile;

namespace {

// Writes bytes to path and returns the path.
QString writeBytes(const QString& path, const QByteArray& bytes)
{
    EXPECT_TRUE(testtools::writeFile(path, bytes)) << "cannot write " << path.toStdString();
    return path;
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, 0);
    QRandomGenerator random(seed);
    for (char& b : bytes)
        b = char(random.generate() & 0xff);
    return bytes;
}

} // namespace

TEST(AudioFileDamaged, DamagedFilesFailAtOpenOrEndCleanly)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const QString name : {"good.wav", "good.mp3", "good.ogg", "good.wma"}) {
        const QString good = makeClip(dir.path(), {name});
        ASSERT_FALSE(good.isEmpty());
        const QByteArray bytes = testtools::readFile(good);
        const QString ext = name.mid(name.indexOf('.'));
        paths << writeBytes(dir.filePath("truncated-header" + ext), bytes.left(30))
              << writeBytes(dir.filePath("truncated-half" + ext), bytes.left(bytes.size() / 2))
              << writeBytes(dir.filePath("noise" + ext), noise(20000, 7))
              << writeBytes(dir.filePath("zeros" + ext), QByteArray(20000, 0));
        // The real header followed by noise: decoders meet garbage after a good start.
        QByteArray damaged = bytes;
        damaged.replace(bytes.size() / 3, bytes.size() / 3, noise(bytes.size() / 3, 11));
        paths << writeBytes(dir.filePath("noise-inside" + ext), damaged);
    }
    paths << writeBytes(dir.filePath("empty.mp3"), {}) << writeBytes(dir.filePath("text.ogg"), "just some words\n")
          << writeBytes(dir.filePath("header-only.wav"), testtools::readFile(makeClip(dir.path(), {"h.wav"})).left(44))
          << writeBytes(dir.filePath("raw-noise.vox"), noise(4000, 3))
          << dir.filePath("does-not-exist.wav") << dir.path();
    const QString unreadable = writeBytes(dir.filePath("unreadable.wav"), testtools::readFile(dir.filePath("h.wav")));
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    if (geteuid() != 0)  // root reads it anyway
        paths << unreadable;

    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        AudioFile file;
        int errors = 0;
        QObject::connect(&file, &AudioFile::fileError, [&](int) { ++errors; });
        file.openRead(path);
        if (file.lastResult() < 0) {
            EXPECT_TRUE(file.formatName().isEmpty());
            EXPECT_EQ(errors, 1);
            EXPECT_TRUE(file.readSamples(1000).isEmpty());
            continue;
        }
        EXPECT_FALSE(file.formatName().isEmpty());
        EXPECT_GE(file.channels(), 1);
        EXPECT_LE(file.channels(), 2);
        int blocks = 0;
        while (!file.readSamples(4096).isEmpty())
            ASSERT_LT(++blocks, 1000) << "reading does not end";
        EXPECT_EQ(file.seekFrame(100000000), file.seekFrame(100000000));
    }
}

// Headers that claim what no real file holds are refused as damaged before anything is allocated for
// them; a file of zeros named .mp3 is refused without being read whole.
TEST(AudioFileDamaged, CraftedHeadersAreRefusedAsDamaged)
{
    QTemporaryDir dir;
    const QByteArray wav = testtools::readFile(makeClip(dir.path(), {"good.wav", 44100, 2, 440, 1.0}));
    const auto withField = [&](int at, quint32 value, int bytes) {
        QByteArray crafted = wav;
        for (int i = 0; i < bytes; ++i)
            crafted[at + i] = char(value >> (8 * i));
        return crafted;
    };
    const std::pair<const char*, QByteArray> cases[] = {
        {"rate.wav", withField(24, 1000000000u, 4)},   // 1 GHz
        {"channels.wav", withField(22, 1000, 2)},       // a thousand channels
    };
    for (const auto& [name, bytes] : cases) {
        AudioFile file;
        file.openRead(writeBytes(dir.filePath(name), bytes));
        EXPECT_LT(file.lastResult(), 0) << name;
        EXPECT_TRUE(file.errorString().contains("damaged") || file.lastResult() == AudioFile::ErrorUnsupported)
            << name << ": " << file.errorString().toStdString();
    }
    QFile zeros(dir.filePath("zeros.mp3"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(64 * 1024 * 1024));
    zeros.close();
    AudioFile file;
    file.openRead(zeros.fileName());
    EXPECT_EQ(file.lastResult(), AudioFile::ErrorCorrupt);
    EXPECT_TRUE(file.errorString().contains("not an MP3 file")) << file.errorString().toStdString();
}

// Float samples beyond full scale (infinities, 1e30) read as full scale of their own sign; NaN as silence.
TEST(AudioFileDamaged, FloatSamplesBeyondFullScaleAreClipped)
{
    QTemporaryDir dir;
    const QString path = makeClip(dir.path(), {"f.wav", 8000, 1, 440, 0.01, {"-e", "floating-point", "-b", "32"}});
    QByteArray bytes = readFile(path);
    const qsizetype data = bytes.indexOf("data") + 8;
    ASSERT_GT(data, 8);
    const float values[] = {std::numeric_limits<float>::infinity(), 1e30f, -std::numeric_limits<float>::infinity(),
                            -1e30f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    std::memcpy(bytes.data() + data, values, sizeof values);
    writeBytes(path, bytes);
    AudioFile file;
    file.openRead(path);
    ASSERT_GE(file.lastResult(), 0) << file.errorString().toStdString();
    const QVector<qint16> samples = file.readSamples(6);
    ASSERT_EQ(samples.size(), 6);
    EXPECT_EQ(samples[0], 32767);
    EXPECT_EQ(samples[1], 32767);
    EXPECT_EQ(samples[2], -32768);
    EXPECT_EQ(samples[3], -32768);
    EXPECT_EQ(samples[4], 0);
    EXPECT_EQ(samples[5], 16384);
}
