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
