// tonvera-cli convert: every mode with its writer settings, failures and exit codes, parallel jobs.
#include "components/audioinfo/TagFile.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testtools;

namespace {

struct ModeCase {
    const char* mode;
    const char* source;      // key into the sources below
    const char* output;
    QString codec;           // ffprobe's name; empty for VOX (checked with sox)
    int rate;
    int channels;
    int bitRate;             // 0: not checked
};

} // namespace

TEST(CliConvert, EveryModeWritesItsTargetWithItsSettings)
{
    QTemporaryDir dir;
    // Sources whose format differs from what the fixed settings write, so the settings show.
    const QMap<QString, QString> sources{
        {"mp3", makeClip(dir.path(), {"from-mp3.mp3", 22050, 1, 440, 1.0})},
        {"wav", makeClip(dir.path(), {"from-wav.wav", 22050, 1, 440, 1.0})},
        {"wma", makeClip(dir.path(), {"from-wma.wma", 44100, 2, 440, 1.0})},
        {"ogg", makeClip(dir.path(), {"from-ogg.ogg", 48000, 1, 440, 1.0})},
    };
    const ModeCase cases[] = {
        {"MP3TOWAV", "mp3", "from-mp3.wav", "pcm_s16le", 22050, 1, 0},
        {"MP3TOWMA", "mp3", "from-mp3.wma", "wmav2", 44100, 2, 128000},
        {"MP3TOOGG", "mp3", "from-mp3.ogg", "vorbis", 44100, 2, 0},
        {"MP3TOVOX", "mp3", "from-mp3.vox", "", 8000, 1, 0},
        {"WAVTOMP3", "wav", "from-wav.mp3", "mp3", 44100, 2, 320000},
        {"WAVTOWMA", "wav", "from-wav.wma", "wmav2", 44100, 2, 128000},
        {"WAVTOOGG", "wav", "from-wav.ogg", "vorbis", 44100, 2, 0},
        {"WAVTOVOX", "wav", "from-wav.vox", "", 8000, 1, 0},
        {"WMATOMP3", "wma", "from-wma.mp3", "mp3", 44100, 2, 128000},
        {"WMATOOGG", "wma", "from-wma.ogg", "vorbis", 44100, 2, 0},
        {"WMATOWAV", "wma", "from-wma.wav", "pcm_s16le", 44100, 2, 0},
        {"WMATOVOX", "wma", "from-wma.vox", "", 8000, 1, 0},
        {"OGGTOMP3", "ogg", "from-ogg.mp3", "mp3", 48000, 1, 128000},
        {"OGGTOWAV", "ogg", "from-ogg.wav", "pcm_s16le", 48000, 1, 0},
        {"OGGTOWMA", "ogg", "from-ogg.wma", "wmav2", 44100, 2, 128000},
        {"OGGTOVOX", "ogg", "from-ogg.vox", "", 8000, 1, 0},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir out;
        const ToolResult r = run(tonveraCliPath(), {"convert", "--mode", c.mode, "--out", out.path(), sources[c.source]});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{c.output});
        const QString output = out.filePath(c.output);
        QVector<qint16> decoded;
        if (c.codec.isEmpty()) {
            decoded = decodeWithSox(output, {"-t", "vox", "-r", "8000", "-c", "1"});
        } else {
            const ProbeInfo info = probe(output);
            EXPECT_EQ(info.codec, c.codec);
            EXPECT_EQ(info.sampleRate, c.rate);
            EXPECT_EQ(info.channels, c.channels);
            if (c.bitRate) {
                EXPECT_EQ(info.bitRate, c.bitRate);
            }
            if (c.codec == "vorbis" && c.rate == 44100 && c.channels == 2) {
                EXPECT_NEAR(info.bitRate, 128000, 40000);
            }
            decoded = decodeWithFfmpeg(output);
        }
        EXPECT_NEAR(decoded.size() / double(c.rate * c.channels), 1.0, 0.06);
        EXPECT_NEAR(dominantFrequency(decoded, c.channels, c.rate), 440, 10);
    }
}

TEST(CliConvert, FailuresExitCodesAndParallelJobs)
{
    QTemporaryDir dir;
    const QString good = makeClip(dir.path(), {"good.wav", 22050, 1, 440, 1.0});
    const QString bad = dir.filePath("bad.wav");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not audio at all");
    f.close();
    const QString out = dir.filePath("out");

    // A failed file gets a line naming it; the others are converted; exit code 1.
    const ToolResult some = run(tonveraCliPath(), {"convert", "--mode", "WAVTOMP3", "--out", out, "--jobs", "1",
                                                   bad, good, dir.filePath("missing.wav")});
    EXPECT_EQ(some.exitCode, 1);
    EXPECT_TRUE(some.err.contains(bad.toUtf8())) << some.err.toStdString();
    EXPECT_TRUE(some.err.contains("missing.wav"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"good.mp3"});

    // Usage errors.
    for (const QStringList& args : {QStringList{"convert", good}, QStringList{"convert", "--mode", "CDTOMP3", good},
                                    QStringList{"convert", "--mode", "WAVTOMP3"},
                                    QStringList{"convert", "--mode", "WAVTOMP3", "--jobs", "0", good},
                                    QStringList{"convert", "--mode", "WAVTOMP3", "--frobnicate", good}}) {
        const ToolResult r = run(tonveraCliPath(), args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Usage")) << args.join(' ').toStdString();
    }

    // An output folder that cannot be created stops the run before anything is written.
    const ToolResult noFolder =
        run(tonveraCliPath(), {"convert", "--mode", "WAVTOMP3", "--out", dir.filePath("no/such/folder"), good});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_TRUE(noFolder.err.contains("cannot create folder"));
    EXPECT_FALSE(QFile::exists(dir.filePath("no")));

    // Four files, two of them with one name, two at a time: four distinct outputs, all whole.
    QDir().mkdir(dir.filePath("other"));
    const QString twin = makeClip(dir.filePath("other"), {"good.wav", 22050, 1, 880, 1.0});
    const QString third = makeClip(dir.path(), {"third.wav", 44100, 2, 440, 1.0});
    const QString parallelOut = dir.filePath("parallel");
    const ToolResult all = run(tonveraCliPath(), {"convert", "--mode", "WAVTOOGG", "--out", parallelOut, "--jobs",
                                                  "2", good, twin, third, good});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    const QStringList outputs = QDir(parallelOut).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(outputs, (QStringList{"good (2).ogg", "good (3).ogg", "good.ogg", "third.ogg"}));
    int tones880 = 0;
    for (const QString& name : outputs) {
        const QVector<qint16> decoded = decodeWithFfmpeg(QDir(parallelOut).filePath(name));
        EXPECT_NEAR(decoded.size() / (2.0 * 44100), 1.0, 0.06) << name.toStdString();
        tones880 += qAbs(dominantFrequency(decoded, 2, 44100) - 880) < 10;
    }
    EXPECT_EQ(tones880, 1);
}

// A file name that is not valid UTF-8 is named as such, not reported as missing.
TEST(CliConvert, ANameThatIsNotUtf8IsSaidToBeSo)
{
    QTemporaryDir dir;
    // bash makes the byte 0xFF part of the name: "<dir>/bad\xff.wav".
    const ToolResult r = run("bash", {"-c", "exec \"$0\" convert --mode WAVTOMP3 --out \"$1\" \"$2\"$'\\xff'.wav",
                                      tonveraCliPath(), dir.filePath("out"), dir.filePath("bad")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("not valid UTF-8")) << r.err.toStdString();
}

// --mp3-vbr N writes VBR MP3 at LAME's -V quality: mutagen finds the Xing tag of a VBR stream, a lower
// quality makes a smaller file, the LAME tag keeps the exact length, and a quality beyond 9 is refused.
TEST(CliConvert, Mp3VbrQuality)
{
    QTemporaryDir dir;
    const QString wav = makeClip(dir.path(), {"music.wav", 44100, 2, 440, 3.0, {"-b", "16"}});
    qint64 sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        const QString quality = i == 0 ? "0" : "9", out = dir.filePath("v" + quality);
        const ToolResult r = run(tonveraCliPath(), {"convert", "--mode", "WAVTOMP3", "--mp3-vbr", quality, "--out", out, wav});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString mp3 = out + "/music.mp3";
        const ToolResult mode = run("/usr/bin/python3", {"-c", "import sys; from mutagen.mp3 import MP3; "
                                                               "print(MP3(sys.argv[1]).info.bitrate_mode)", mp3});
        EXPECT_EQ(mode.out.trimmed(), "BitrateMode.VBR") << mode.err.toStdString();
        EXPECT_EQ(decodeWithFfmpeg(mp3).size(), 3 * 44100 * 2);
        sizes[i] = QFileInfo(mp3).size();
    }
    EXPECT_LT(sizes[1], sizes[0]);
    const ToolResult bad = run(tonveraCliPath(), {"convert", "--mode", "WAVTOMP3", "--mp3-vbr", "10", wav});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("--mp3-vbr takes 0 to 9"));
}

namespace {

// A copy of path with count bytes from the middle on changed, as damage on a disk leaves them.
QString damagedCopy(const QString& path, const QString& copy, int count)
{
    QByteArray bytes = readFile(path);
    for (int i = 0; i < count; ++i)
        bytes[bytes.size() / 2 + i] = char(bytes[bytes.size() / 2 + i] ^ 0x5a);
    EXPECT_TRUE(writeFile(copy, bytes));
    return copy;
}

// The first half of path's bytes, as an interrupted copy leaves it.
QString cutCopy(const QString& path, const QString& copy)
{
    EXPECT_TRUE(writeFile(copy, readFile(path).left(QFileInfo(path).size() / 2)));
    return copy;
}

// Channel c of interleaved samples.
QVector<qint16> channelOf(const QVector<qint16>& samples, int channels, int c)
{
    QVector<qint16> one;
    for (qsizetype i = c; i < samples.size(); i += channels)
        one.append(samples[i]);
    return one;
}

// The tones of the eight channels of a 7.1 test source (the LFE's low enough for lossy codecs to keep).
constexpr int EightTones[8] = {300, 500, 700, 80, 1100, 1300, 1500, 1700};

// An eight-channel WAV at 48000 Hz, each channel a tone of its own (EightTones), made by sox.
QString eightChannelWav(const QString& path)
{
    QStringList args{"-n", "-r", "48000", "-b", "16", "-c", "8", path, "synth", "1.0"};
    for (int tone : EightTones)
        args << "sine" << QString::number(tone);
    args << "vol" << "0.5";
    EXPECT_TRUE(runOk("sox", args));
    return path;
}

} // namespace

// Damage a decoder passes over is reported as a truncation is, whatever the format: "damaged or
// truncated" with the source named, the output kept as far as it could be read, exit 1. The fixtures'
// damage is confirmed by the reference tools (flac -t) where they check it.
TEST(CliConvert, DamagedSourcesAreNamedWhateverTheirFormat)
{
    QTemporaryDir dir;
    const QString flac = makeClip(dir.path(), {"tone.flac", 44100, 2, 440, 3.0});
    const QString badFrame = damagedCopy(flac, dir.filePath("bad-frame.flac"), 40);
    EXPECT_NE(run("flac", {"-t", "-s", badFrame}).exitCode, 0);
    // STREAMINFO's MD5 signature (after "fLaC", the block header and 18 bytes) changed by one bit.
    QByteArray signedOtherwise = readFile(flac);
    signedOtherwise[26] = char(signedOtherwise[26] ^ 0x01);
    const QString badSignature = dir.filePath("bad-signature.flac");
    ASSERT_TRUE(writeFile(badSignature, signedOtherwise));
    const ToolResult flacTest = run("flac", {"-t", badSignature});
    EXPECT_NE(flacTest.exitCode, 0);
    EXPECT_TRUE(flacTest.err.contains("MD5 signature mismatch")) << flacTest.err.toStdString();
    const QString cutOpus = cutCopy(makeClip(dir.path(), {"tone.opus", 48000, 2, 440, 3.0}), dir.filePath("cut.opus"));
    // M4A with its index last (ffmpeg's rule: the cut loses it) and first (the cut loses audio).
    const QString cutM4a = cutCopy(makeClip(dir.path(), {"tone.m4a", 44100, 2, 440, 3.0}), dir.filePath("cut.m4a"));
    const QString indexFirst = dir.filePath("index-first.m4a");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", dir.filePath("tone.m4a"), "-c", "copy", "-movflags", "+faststart", indexFirst}));
    const QString cutIndexFirst = cutCopy(indexFirst, dir.filePath("cut-index-first.m4a"));

    const struct {
        QString source;
        const char* mode;
        const char* finding;
        int kept;   // outputs: what could be read, or none when nothing could
    } cases[] = {
        {badFrame, "FLACTOWAV", "damaged FLAC frame", 1},
        {badSignature, "FLACTOWAV", "MD5 signature", 1},
        {cutOpus, "OPUSTOWAV", "cut short", 1},
        {cutM4a, "M4ATOWAV", "no readable index", 0},
        {cutIndexFirst, "M4ATOWAV", "could be read", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        QTemporaryDir out;
        const ToolResult r = run(tonveraCliPath(), {"convert", "--mode", c.mode, "--out", out.path(), c.source});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.source.toUtf8() + ": damaged or truncated")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.finding)) << r.err.toStdString();
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), c.kept);
    }
    // The undamaged files convert without a word.
    for (const auto& [good, mode] : {std::pair{flac, "FLACTOWAV"}, std::pair{dir.filePath("tone.opus"), "OPUSTOWAV"}}) {
        QTemporaryDir out;
        const ToolResult r = run(tonveraCliPath(), {"convert", "--mode", mode, "--out", out.path(), good});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("damaged")) << r.err.toStdString();
    }
}

// Targets that hold the source's channels keep them, each in its place (WAV, FLAC, Opus, M4A); the
// others are mixed down to stereo with a notice, and the conversion succeeds.
TEST(CliConvert, ChannelsAreKeptWhereTheTargetHoldsThem)
{
    QTemporaryDir dir;
    const QString wav = eightChannelWav(dir.filePath("eight.wav"));
    const QString aac = dir.filePath("eight-aac.m4a");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", wav, "-c:a", "aac", "-b:a", "512k", aac}));
    ASSERT_EQ(probe(aac).channels, 8);

    const struct {
        QString source;
        QStringList mode;
        const char* output;
        int channels;
    } cases[] = {
        {wav, {"WAVTOFLAC"}, "eight.flac", 8},
        {wav, {"WAVTOOPUS"}, "eight.opus", 8},
        {wav, {"WAVTOM4A"}, "eight.m4a", 8},
        {wav, {"WAVTOM4A", "--m4a", "alac"}, "eight.m4a", 8},
        {aac, {"M4ATOWAV"}, "eight-aac.wav", 8},
        {wav, {"WAVTOMP3"}, "eight.mp3", 2},
        {wav, {"WAVTOOGG"}, "eight.ogg", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.join(' ').toStdString());
        QTemporaryDir out;
        const ToolResult r = run(tonveraCliPath(), QStringList{"convert", "--mode"} + c.mode + QStringList{"--out", out.path(), c.source});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString output = out.filePath(c.output);
        const ProbeInfo info = probe(output);
        EXPECT_EQ(info.channels, c.channels);
        if (c.channels == 2) {
            EXPECT_TRUE(r.err.contains("its 8 channels were mixed down to stereo")) << r.err.toStdString();
            continue;
        }
        EXPECT_FALSE(r.err.contains("mixed down")) << r.err.toStdString();
        const QVector<qint16> decoded = decodeWithFfmpeg(output);
        for (int channel = 0; channel < 8; ++channel)
            EXPECT_NEAR(dominantFrequency(channelOf(decoded, 8, channel), 1, info.sampleRate), EightTones[channel], 10)
                << "channel " << channel;
    }
}

// A converted file keeps its source's name, tags or not; the name template applies only when one is
// chosen.
TEST(CliConvert, FilesKeepTheirNamesUnlessATemplateIsChosen)
{
    QTemporaryDir dir;
    const QString source = makeClip(dir.path(), {"vbr-tagged.mp3"});
    tonvera::audioinfo::TagSet tags;
    tags.title = "Chord Title";
    tags.track = 1;
    tonvera::audioinfo::TagFile tagFile;
    ASSERT_TRUE(tagFile.write(source, tags)) << tagFile.errorString().toStdString();

    ToolResult r = run(tonveraCliPath(), {"convert", "--mode", "MP3TOWAV", "--out", dir.filePath("own"), source});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("own")).entryList(QDir::Files), QStringList{"vbr-tagged.wav"});

    r = run(tonveraCliPath(), {"convert", "--mode", "MP3TOWAV", "--name", "%track% %title%", "--out",
                               dir.filePath("named"), source});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("named")).entryList(QDir::Files), QStringList{"01 Chord Title.wav"});
}

// A file's name reaches the terminal with its control characters escaped, in every command that names it.
TEST(CliConvert, NamesArePrintedWithTheirControlCharactersEscaped)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QString("bad") + QChar(0x1b) + "]0;owned" + QChar(7) + "\r.wav");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a WAV file\n");
    file.close();
    const QStringList commands[] = {
        {"convert", "--mode", "WAVTOMP3", "--out", dir.filePath("out"), name},
        {"loudness", name},
        {"transform", "--effect", "lowpass", "--freq", "500", "--out", dir.filePath("out"), name},
        {"play", name},
    };
    for (const QStringList& command : commands) {
        const ToolResult r = run(tonveraCliPath(), command);
        EXPECT_NE(r.exitCode, 0) << command.first().toStdString();
        EXPECT_TRUE(r.err.contains("bad\\x1b]0;owned\\x07\\x0d.wav")) << command.first().toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains('\x1b') || r.err.contains('\r')) << command.first().toStdString();
    }
}
