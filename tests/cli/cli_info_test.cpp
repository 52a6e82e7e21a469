#include "support/Clips.h"
#include "support/Tools.h"
#include "components/audiofile/AudioFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>

using namespace testtools;

TEST(CliInfo, JsonDescribesEachFileAndExitCodesTellFailures)
{
    QTemporaryDir dir;
    const QString mp3 = makeClip(dir.path(), {"tone.mp3", 22050, 1, 440, 2.0});
    ASSERT_TRUE(runOk("mid3v2", {"-t", "Title", "-a", "Artist", "-A", "Album", "-g", "Rock", mp3}));
    const QString vox = makeClip(dir.path(), {"tone.vox"});

    const ToolResult ok = run(tonveraCliPath(), {"info", "--json", mp3, vox});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    const QJsonArray all = QJsonDocument::fromJson(ok.out).array();
    ASSERT_EQ(all.size(), 2);
    const QJsonObject first = all[0].toObject();
    for (const char* key : {"path", "format", "sampleRate", "channels", "frames", "durationMs", "title", "artist",
                            "album", "genre", "error"})
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_EQ(first["path"].toString(), mp3);
    EXPECT_EQ(first["format"].toString(), "MP3");
    EXPECT_EQ(first["sampleRate"].toInt(), 22050);
    EXPECT_EQ(first["channels"].toInt(), 1);
    EXPECT_EQ(first["frames"].toInteger(), 44100);
    EXPECT_NEAR(first["durationMs"].toDouble(), 2000, 60);
    EXPECT_EQ(first["title"].toString(), "Title");
    EXPECT_EQ(first["artist"].toString(), "Artist");
    EXPECT_EQ(first["album"].toString(), "Album");
    EXPECT_EQ(first["genre"].toString(), "Rock");
    EXPECT_EQ(first["error"].toString(), "");
    EXPECT_EQ(all[1].toObject()["format"].toString(), "VOX");
    EXPECT_EQ(all[1].toObject()["frames"].toInteger(), 12000);

    const ToolResult text = run(tonveraCliPath(), {"info", mp3});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("MP3, 22050 Hz, 1 channel")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("44100 frames, 00:02 Min"));

    const ToolResult some = run(tonveraCliPath(), {"info", "--json", mp3, dir.filePath("missing.wav")});
    EXPECT_EQ(some.exitCode, 1);
    const QJsonArray two = QJsonDocument::fromJson(some.out).array();
    ASSERT_EQ(two.size(), 2);
    EXPECT_FALSE(two[1].toObject()["error"].toString().isEmpty());
    EXPECT_TRUE(two[1].toObject()["format"].toString().isEmpty());

    EXPECT_EQ(run(tonveraCliPath(), {"info"}).exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"info", "--bogus", mp3}).exitCode, 2);
}

// Control characters in a tag would be obeyed by the terminal (a new window title, colours): `info` and
// `tag` show them as escapes, and JSON keeps them escaped, reading back to the same text.
TEST(CliInfo, ControlCharactersFromTagsAreNotPrintedRaw)
{
    QTemporaryDir dir;
    const QString mp3 = makeClip(dir.path(), {"ctl.mp3", 22050, 1, 440, 0.5});
    const QString title = QString::fromUtf8("A\x1b]0;pwned\x07" "B\u009b31mC\x7f");
    ASSERT_TRUE(runOk(tonveraCliPath(), {"tag", "--title", title, mp3}));
    for (const QStringList& command : {QStringList{"info", mp3}, QStringList{"tag", mp3}}) {
        const ToolResult r = run(tonveraCliPath(), command);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains('\x1b') || r.out.contains('\x07') || r.out.contains('\x7f')
                     || r.out.contains("\xc2\x9b")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("A\\x1b]0;pwned\\x07B\\x9b31mC\\x7f")) << r.out.toStdString();
    }
    for (const QStringList& command : {QStringList{"info", "--json", mp3}, QStringList{"tag", "--json", mp3}}) {
        const ToolResult r = run(tonveraCliPath(), command);
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_FALSE(r.out.contains('\x1b') || r.out.contains('\x7f') || r.out.contains("\xc2\x9b")) << r.out.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(r.out).array()[0].toObject()["title"].toString(), title);
    }
}

// FLAC, Opus and M4A lengths are exact sample counts read from their headers: the source WAV's frames
// (sox), as FLAC and ALAC hold them and as the AAC and Opus writers trim them, and each what ffprobe
// says: its stream's samples (for Opus less the pre-skip opusinfo shows; for AAC the edit list's
// length, which ffmpeg keeps to the millisecond). The decoder delivers the same count.
TEST(CliInfo, FlacOpusAndM4aLengthsAreExactSampleCounts)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int rate, channels;
        double seconds;
        const char* m4aCodec;   // ffmpeg's, for the .m4a files
    } cases[] = {{"a.flac", 44100, 2, 1.2345, nullptr}, {"b.flac", 96000, 1, 0.5678, nullptr},
                 {"c.opus", 44100, 2, 1.2345, nullptr}, {"d.m4a", 44100, 2, 1.2345, "aac"},
                 {"e.m4a", 22050, 1, 3.3333, "aac"},    {"f.m4a", 48000, 2, 0.7771, "alac"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = dir.filePath(QString(c.name) + ".wav"), file = dir.filePath(c.name);
        ASSERT_TRUE(makeTone(wav, c.seconds, c.rate, c.channels, 440, {"-b", "16"}));
        const qint64 source = run("soxi", {"-s", wav}).out.trimmed().toLongLong();
        const bool opus = file.endsWith(".opus");
        if (c.m4aCodec)
            ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", wav, "-c:a", c.m4aCodec, file}));
        else if (opus)
            ASSERT_TRUE(runOk("opusenc", {"--quiet", wav, file}));
        else
            ASSERT_TRUE(runOk("flac", {"-s", "-o", file, wav}));
        const ToolResult info = run(tonveraCliPath(), {"info", "--json", file});
        ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(info.out).array().at(0).toObject();
        const qint64 frames = o["frames"].toInteger();
        const QString probed = run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                               "stream=duration_ts,time_base", "-of", "csv=p=0", file}).out.trimmed();
        const qint64 ffprobeSamples = probed.section(',', 1).toLongLong();
        if (opus) {
            const QString shown = QString::fromUtf8(run("opusinfo", {file}).out);
            const qint64 preSkip = shown.section("Pre-skip: ", 1).section('\n', 0, 0).trimmed().toLongLong();
            ASSERT_GT(preSkip, 0);
            EXPECT_EQ(frames, ffprobeSamples - preSkip);
            EXPECT_EQ(frames, (source * 48000 + c.rate / 2) / c.rate);   // opusenc keeps the length at 48 kHz
        } else {
            EXPECT_EQ(frames, source);
            // ffprobe's count comes from an edit list in milliseconds: the same within one.
            EXPECT_LE(std::abs(frames - ffprobeSamples), c.rate / 1000 + 1) << ffprobeSamples;
        }
        EXPECT_EQ(o["durationMs"].toInteger(), frames * 1000 / o["sampleRate"].toInt());
        tonvera::AudioFile decoder;
        decoder.openRead(file);
        EXPECT_EQ(decoder.length(), frames);
        qint64 decoded = 0;
        for (QVector<qint16> block; !(block = decoder.readSamples(65536)).isEmpty();)
            decoded += block.size() / decoder.channels();
        EXPECT_EQ(decoded, frames);
    }
}

namespace {

// info --json of one file: its object, and the exit code.
QJsonObject infoOf(const QString& path, int* exitCode)
{
    const ToolResult r = run(tonveraCliPath(), {"info", "--json", path});
    *exitCode = r.exitCode;
    return QJsonDocument::fromJson(r.out).array().at(0).toObject();
}

// What the decoder delivers of path when it keeps up to eight channels: channels and frames read.
std::pair<int, qint64> decoded(const QString& path)
{
    tonvera::AudioFile decoder;
    decoder.openRead(path, 8);
    qint64 frames = 0;
    for (QVector<qint16> block; !(block = decoder.readSamples(65536)).isEmpty();)
        frames += block.size() / decoder.channels();
    return {decoder.channels(), frames};
}

} // namespace

// Where a file's headers say one thing and its audio holds another, info, the decoder and convert
// agree on what the audio holds: an AAC M4A of eight channels (whose sample entry says two), two Opus
// streams chained in one file, a FLAC whose STREAMINFO claims eight channels over frames of two. An
// ALAC whose configuration claims 200 channels, which FFmpeg refuses to decode, is reported damaged.
TEST(CliInfo, ChannelsAndLengthsAreWhatTheDecoderDelivers)
{
    QTemporaryDir dir;
    int exitCode = -1;

    const QString eightWav = dir.filePath("eight.wav"), eightAac = dir.filePath("eight.m4a");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "48000", "-b", "16", "-c", "8", eightWav, "synth", "1.0", "sine", "440"}));
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", eightWav, "-c:a", "aac", eightAac}));
    ASSERT_EQ(probe(eightAac).channels, 8);
    EXPECT_EQ(infoOf(eightAac, &exitCode)["channels"].toInt(), 8);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(decoded(eightAac).first, 8);

    // 3 s and 2 s at 48000 Hz, one stream after the other.
    QByteArray chain;
    for (const double seconds : {3.0, 2.0}) {
        const QString wav = dir.filePath(QString("part%1.wav").arg(seconds)), opus = wav + ".opus";
        ASSERT_TRUE(makeTone(wav, seconds, 48000, 2, 440, {"-b", "16"}));
        ASSERT_TRUE(runOk("opusenc", {"--quiet", wav, opus}));
        chain += readFile(opus);
    }
    const QString chained = dir.filePath("chained.opus");
    ASSERT_TRUE(writeFile(chained, chain));
    const QJsonObject chainInfo = infoOf(chained, &exitCode);
    EXPECT_EQ(chainInfo["frames"].toInteger(), 5 * 48000);
    EXPECT_EQ(chainInfo["durationMs"].toInteger(), 5000);
    EXPECT_EQ(decoded(chained).second, 5 * 48000);
    const ToolResult converted = run(tonveraCliPath(), {"convert", "--mode", "OPUSTOWAV", "--out", dir.filePath("out"), chained});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_EQ(run("soxi", {"-s", dir.filePath("out/chained.wav")}).out.trimmed().toLongLong(), 5 * 48000);

    // STREAMINFO's channel bits (three bits of the 13th byte of its data) made to say eight.
    const QString stereoWav = dir.filePath("stereo.wav"), stereoFlac = dir.filePath("stereo.flac");
    ASSERT_TRUE(makeTone(stereoWav, 1.0, 44100, 2, 440, {"-b", "16"}));
    ASSERT_TRUE(runOk("flac", {"-s", "-o", stereoFlac, stereoWav}));
    QByteArray claim = readFile(stereoFlac);
    claim[8 + 12] = char((uchar(claim[8 + 12]) & 0xf1) | 7 << 1);
    const QString claimsEight = dir.filePath("claims-eight.flac");
    ASSERT_TRUE(writeFile(claimsEight, claim));
    EXPECT_EQ(infoOf(claimsEight, &exitCode)["channels"].toInt(), 2);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(decoded(claimsEight), (std::pair<int, qint64>{2, 44100}));

    // The channel count of ALAC's configuration ("alac" box in the "alac" sample entry) made 200.
    const QString alac = dir.filePath("alac.m4a");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", stereoWav, "-c:a", "alac", alac}));
    QByteArray cookie = readFile(alac);
    const qsizetype entry = cookie.indexOf("alac", cookie.indexOf("stsd"));
    const qsizetype config = cookie.indexOf("alac", entry + 4);
    ASSERT_GT(config, entry);
    cookie[config + 4 + 4 + 9] = char(200);
    const QString badCookie = dir.filePath("bad-cookie.m4a");
    ASSERT_TRUE(writeFile(badCookie, cookie));
    const QJsonObject badInfo = infoOf(badCookie, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(badInfo["error"].toString().contains("200 channels")) << badInfo["error"].toString().toStdString();
    tonvera::AudioFile decoder;
    decoder.openRead(badCookie);
    EXPECT_LT(decoder.lastResult(), 0);
}

// A file in a folder the user may not enter is "permission denied" to every command that opens a file,
// not "no such file". Root enters every folder: the commands then run as the user nobody. (play opens
// its file as loudness and convert do, but as nobody it cannot reach root's sound server.)
TEST(CliInfo, AFolderThatCannotBeEnteredIsPermissionDenied)
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QDir(dir.path()).mkdir("closed");
    const QString wav = makeClip(dir.filePath("closed"), {"tone.wav"});
    QFile::setPermissions(dir.filePath("closed"), QFileDevice::Permissions());
    QDir(dir.path()).mkdir("out");
    QFile::setPermissions(dir.filePath("out"), QFileDevice::Permissions(0x7777));
    QStringList prefix;
    if (geteuid() == 0)
        prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    prefix << tonveraCliPath();
    const QStringList commands[] = {{"info", wav},
                                    {"tag", wav},
                                    {"loudness", wav},
                                    {"convert", "--mode", "WAVTOMP3", "--out", dir.filePath("out"), wav}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.first().toStdString());
        QStringList args = prefix + command;
        const ToolResult r = run(args.takeFirst(), args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("permission denied") || r.out.contains("permission denied")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("no such file") || r.out.contains("no such file")) << r.out.toStdString();
    }
    QFile::setPermissions(dir.filePath("closed"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
