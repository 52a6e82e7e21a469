// Damaged, empty, foreign and missing files pass through AudioFile without a crash or a hang:
// either the open fails (LastResult < 0, empty FormatName, FileError raised) or the data ends cleanly.
#include "components/audiofile/AudioFile.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

namespace {

// What damage() says once path has been read to its end, after a seek to seekFirst when it is set.
QString damageAfterReading(const QString& path, qint64 seekFirst = -1)
{
    AudioFile file;
    file.openRead(path);
    EXPECT_GE(file.lastResult(), 0) << path.toStdString() << ": " << file.errorString().toStdString();
    if (seekFirst >= 0)
        file.seekFrame(seekFirst);
    while (!file.readSamplesWide(4096).isEmpty()) {
    }
    return file.damage();
}

} // namespace

// Damage a decoder passes over is named by damage() once the data is read, where the reference tools
// (flac -t) find it: a FLAC frame with bad bytes, a STREAMINFO MD5 signature the audio does not match
// (checked only when the file is decoded whole from its start, as flac -d does; unchecked when the file
// records none), an Opus or Ogg Vorbis stream cut short. Sound files say nothing.
TEST(AudioFileDamaged, DamageADecoderPassesOverIsNamed)
{
    QTemporaryDir dir;
    const QString wav = makeClip(dir.path(), {"tone.wav", 44100, 2, 440, 3.0, {"-b", "24"}});
    const QString flac = dir.filePath("tone.flac"), unsignedFlac = dir.filePath("unsigned.flac");
    ASSERT_TRUE(runOk("flac", {"-s", "-o", flac, wav}));
    ASSERT_TRUE(runOk("flac", {"-s", "--no-md5-sum", "-o", unsignedFlac, wav}));
    const QByteArray bytes = readFile(flac);
    QByteArray frame = bytes;
    for (int i = 0; i < 40; ++i)
        frame[bytes.size() / 2 + i] = char(frame[bytes.size() / 2 + i] ^ 0x5a);
    QByteArray signature = bytes;
    signature[26] = char(signature[26] ^ 0x01);   // the first byte of STREAMINFO's MD5 signature
    const QString badFrame = writeBytes(dir.filePath("bad-frame.flac"), frame);
    const QString badSignature = writeBytes(dir.filePath("bad-signature.flac"), signature);
    QByteArray otherwise = readFile(unsignedFlac);
    otherwise[otherwise.size() / 2] = char(otherwise[otherwise.size() / 2] ^ 0x5a);
    const QString unsignedBadFrame = writeBytes(dir.filePath("unsigned-bad-frame.flac"), otherwise);
    const QString opus = makeClip(dir.path(), {"tone.opus", 48000, 2, 440, 3.0});
    const QString cutOpus = writeBytes(dir.filePath("cut.opus"), readFile(opus).left(int(QFileInfo(opus).size() / 2)));
    const QString ogg = makeClip(dir.path(), {"tone.ogg", 44100, 2, 440, 3.0});
    const QString cutOgg = writeBytes(dir.filePath("cut.ogg"), readFile(ogg).left(int(QFileInfo(ogg).size() / 2)));

    const struct {
        QString path;
        bool flacTestPasses;
        const char* finding;   // empty: no damage
    } cases[] = {
        {flac, true, ""},
        {unsignedFlac, true, ""},
        {badFrame, false, "damaged FLAC frame"},
        {unsignedBadFrame, false, "damaged FLAC frame"},
        {badSignature, false, "MD5 signature"},
        {opus, true, ""},
        {cutOpus, true, "cut short"},
        {ogg, true, ""},
        {cutOgg, true, "cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (c.path.endsWith(".flac")) {
            EXPECT_EQ(run("flac", {"-t", "-s", c.path}).exitCode == 0, c.flacTestPasses);
        }
        const QString damage = damageAfterReading(c.path);
        if (*c.finding)
            EXPECT_TRUE(damage.contains(c.finding)) << damage.toStdString();
        else
            EXPECT_TRUE(damage.isEmpty()) << damage.toStdString();
    }
    // A decode that does not start at the start cannot be held against the signature; one that goes back
    // to the start is.
    EXPECT_TRUE(damageAfterReading(badSignature, 1000).isEmpty());
    EXPECT_TRUE(damageAfterReading(badSignature, 0).contains("MD5 signature"));
}
