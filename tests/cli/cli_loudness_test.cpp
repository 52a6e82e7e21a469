// ReplayGain and names from metadata on the command line: loudness (print, --json, --write), convert
// and rip with --replaygain and --name; tags checked with mutagen.
#include "support/Clips.h"
#include "support/DiscImage.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace testtools;

namespace {

// The file's tags as mutagen reads them: key -> first value (ID3 TXXX frames as "TXXX:DESCRIPTION").
QJsonObject mutagenTags(const QString& path)
{
    // The snippet gets the path as sys.argv[1], and mutagen.File picks the format from the file
    // itself. A value whose text is a list keeps only its first item. Keys are upper-cased, so a
    // Vorbis comment and an ID3 TXXX description are looked up in the same spelling. A file
    // without tags prints an empty object.
    const ToolResult r = run("/usr/bin/python3", {"-c", R"(
import json, mutagen, sys
f = mutagen.File(sys.argv[1])
out = {}
for key, value in (f.tags.items() if f.tags else []):
    text = getattr(value, 'text', value)
    out[key.upper()] = str(text[0]) if isinstance(text, list) else str(text)
print(json.dumps(out))
)", path});
    // A failed script is reported here, but the helper still returns what it parsed. Output that
    // is not JSON gives an empty object, so the later lookups fail as missing tags.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

// Takes the number before the first space, so "-2.00 dB" gives -2.0. Text that starts with no
// number gives 0.
double decibels(const QString& text) { return text.section(' ', 0, 0).toDouble(); }

// The mean power of equal lengths of sines at these peak levels, in dB: their album loudness.
double albumOf(std::initializer_list<double> dbfs)
{
    // Averages power, not decibels: each level d adds 10^(d/10). For -20 and -26 that is 0.01 +
    // 0.00251, halved to 0.00626, or -22.04 dB. This lies nearer the louder file than the plain
    // mean of -23.
    double sum = 0;
    for (double d : dbfs)
        sum += std::pow(10, d / 10);
    return 10 * std::log10(sum / double(dbfs.size()));
}

} // namespace

// The four files are an 8 s 1 kHz sine at -20 dB as a 16-bit WAV, the same sine as Ogg, one at -26
// dB as MP3, and 2 s of silence as WAV.
TEST(CliLoudness, PrintsMeasuresAndWritesTrackAndAlbumGain)
{
    QTemporaryDir dir;
    const QString exact = dir.filePath("exact.wav"), loud = dir.filePath("loud.ogg"), quiet = dir.filePath("quiet.mp3"),
                  still = dir.filePath("still.wav");
    // The test expects a stereo 1 kHz sine to measure at its peak level: integrated -20 LUFS, true
    // peak -20 dBTP and a range of 0 LU.
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", exact, "synth", "8", "sine", "1000", "vol", "-20dB"}));
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", loud, "synth", "8", "sine", "1000", "vol", "-20dB"}));
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", quiet, "synth", "8", "sine", "1000", "vol", "-26dB"}));
    // No synth effect here: the null input trimmed to 2 s is digital silence, whose integrated
    // loudness must come back as null.
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", still, "trim", "0", "2"}));

    // The JSON array keeps the order of the arguments, so field(i, key) finds each file by its
    // place on the command line.
    const ToolResult json = run(tonveraCliPath(), {"loudness", "--json", exact, loud, quiet, still});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray files = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(files.size(), 4) << json.out.toStdString();
    const auto field = [&](int file, const char* key) { return files.at(file).toObject().value(key); };
    EXPECT_EQ(field(0, "path").toString(), exact);
    EXPECT_NEAR(field(0, "integrated").toDouble(), -20, 0.05);
    EXPECT_NEAR(field(0, "truePeak").toDouble(), -20, 0.05);
    EXPECT_NEAR(field(0, "range").toDouble(), 0, 0.05);
    EXPECT_TRUE(field(3, "integrated").isNull()) << "silence has no loudness";

    const ToolResult text = run(tonveraCliPath(), {"loudness", exact});
    EXPECT_TRUE(text.out.contains("integrated -20.0 LUFS, range 0.0 LU, true peak -20.0 dBTP")) << text.out.toStdString();

    // Album mode over the files given: Vorbis comments and ID3v2 TXXX frames.
    const ToolResult write = run(tonveraCliPath(), {"loudness", "--write", loud, quiet});
    EXPECT_EQ(write.exitCode, 0) << write.err.toStdString();
    const QJsonObject ogg = mutagenTags(loud), mp3 = mutagenTags(quiet);
    // The expected gains come from the loudness this same program reported in the JSON run,
    // against a -18 LUFS reference: a file at -26 LUFS should get +8 dB. The 0.011 tolerance
    // allows for gains written with two decimals.
    const double loudI = field(1, "integrated").toDouble(), quietI = field(2, "integrated").toDouble();
    EXPECT_NEAR(decibels(ogg["REPLAYGAIN_TRACK_GAIN"].toString()), -18 - loudI, 0.011) << QJsonDocument(ogg).toJson().toStdString();
    EXPECT_NEAR(decibels(mp3["TXXX:REPLAYGAIN_TRACK_GAIN"].toString()), -18 - quietI, 0.011) << QJsonDocument(mp3).toJson().toStdString();
    // The album gain uses the power mean of both files, about -22.04 LUFS for -20 and -26, giving
    // roughly +4.04 dB. Both files must carry the identical text.
    EXPECT_NEAR(decibels(ogg["REPLAYGAIN_ALBUM_GAIN"].toString()), -18 - albumOf({loudI, quietI}), 0.05);
    EXPECT_EQ(ogg["REPLAYGAIN_ALBUM_GAIN"], mp3["TXXX:REPLAYGAIN_ALBUM_GAIN"]);
    // The peak tag is a linear amplitude: 20·log10 turns, say, 0.1 back into -20 dB, to compare
    // with the reported true peak.
    EXPECT_NEAR(20 * std::log10(ogg["REPLAYGAIN_TRACK_PEAK"].toString().toDouble()), field(1, "truePeak").toDouble(), 0.01);
    EXPECT_EQ(ogg["REPLAYGAIN_ALBUM_PEAK"], ogg["REPLAYGAIN_TRACK_PEAK"]) << "the louder file's peak is the album's";
    EXPECT_TRUE(ogg["REPLAYGAIN_TRACK_GAIN"].toString().endsWith(" dB"));

    // The missing file comes first: it is named on stderr and makes the exit code 1, yet the file
    // after it is still measured.
    const ToolResult bad = run(tonveraCliPath(), {"loudness", dir.filePath("missing.wav"), exact});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains("missing.wav")) << bad.err.toStdString();
    EXPECT_TRUE(bad.out.contains("exact.wav: integrated")) << "the other files are still measured";
    // Exit code 2 marks usage errors: no file given, or an unknown option.
    EXPECT_EQ(run(tonveraCliPath(), {"loudness"}).exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"loudness", "--bogus", exact}).exitCode, 2);
}

// Album gain is grouped by folder below the --keep-tree root. Names can come from a template
// filled from tags, with path characters made harmless.
TEST(CliLoudness, ConvertMeasuresWhileConvertingAndNamesFromTags)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("library");
    ASSERT_TRUE(QDir().mkpath(root + "/A") && QDir().mkpath(root + "/B"));
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", root + "/A/01 Intro.wav", "synth", "6", "sine", "1000", "vol", "-20dB"}));
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", root + "/A/02 Song.wav", "synth", "6", "sine", "1000", "vol", "-26dB"}));
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", root + "/B/01 Intro.wav", "synth", "6", "sine", "1000", "vol", "-30dB"}));
    const QString out = dir.filePath("out");
    const ToolResult r = run(tonveraCliPath(), {"convert", "--mode", "WAVTOMP3", "--out", out, "--keep-tree", root,
                                                "--replaygain", "album", root + "/A/01 Intro.wav", root + "/A/02 Song.wav",
                                                root + "/B/01 Intro.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(filesBelow(out), QStringList({"A/01 Intro.mp3", "A/02 Song.mp3", "B/01 Intro.mp3"}));
    const QJsonObject a1 = mutagenTags(out + "/A/01 Intro.mp3"), a2 = mutagenTags(out + "/A/02 Song.mp3"),
                      b1 = mutagenTags(out + "/B/01 Intro.mp3");
    // -18 - (-20) gives +2 dB for the track. Folder A's album is albumOf({-20, -26}), about +4.04
    // dB. B's single file at -30 forms its own album at +12 dB.
    EXPECT_NEAR(decibels(a1["TXXX:REPLAYGAIN_TRACK_GAIN"].toString()), 2.0, 0.2) << QJsonDocument(a1).toJson().toStdString();
    EXPECT_NEAR(decibels(a1["TXXX:REPLAYGAIN_ALBUM_GAIN"].toString()), -18 - albumOf({-20, -26}), 0.2);
    EXPECT_EQ(a1["TXXX:REPLAYGAIN_ALBUM_GAIN"], a2["TXXX:REPLAYGAIN_ALBUM_GAIN"]) << "one folder, one album";
    EXPECT_NEAR(decibels(b1["TXXX:REPLAYGAIN_ALBUM_GAIN"].toString()), 12.0, 0.2) << "a folder of its own";
    // The gain agrees with a measurement of the finished output (the MP3 encoder changes little).
    const ToolResult measured = run(tonveraCliPath(), {"loudness", "--json", out + "/A/02 Song.mp3"});
    // The gain is compared with a fresh measurement of the MP3 written, within 0.2 dB.
    EXPECT_NEAR(decibels(a2["TXXX:REPLAYGAIN_TRACK_GAIN"].toString()),
                -18 - QJsonDocument::fromJson(measured.out).array().at(0).toObject().value("integrated").toDouble(), 0.2);

    // Named from the source's tags: the tags say title and track, the template makes folders.
    ASSERT_TRUE(runOk("mid3v2", {"-t", "../Song/One", "-a", "Band", "-A", "First", "-T", "1", out + "/A/01 Intro.mp3"}));
    // The tagged file's title "../Song/One" must not make folders: each '/' becomes '_' in the
    // name. Track "1" is padded to "01". The untagged second file keeps its own name at the top.
    const QString named = dir.filePath("named");
    const ToolResult n = run(tonveraCliPath(), {"convert", "--mode", "MP3TOOGG", "--out", named, "--name",
                                                "%albumartist%/%album%/%track% %title%", out + "/A/01 Intro.mp3", out + "/A/02 Song.mp3"});
    EXPECT_EQ(n.exitCode, 0) << n.err.toStdString();
    EXPECT_EQ(filesBelow(named), QStringList({"02 Song.ogg", "Band/First/01 .._Song_One.ogg"}));
    const ToolResult usage = run(tonveraCliPath(), {"convert", "--mode", "WAVTOMP3", "--replaygain", "loud", "x.wav"});
    // "loud" is not a ReplayGain mode, and a --keep-tree root that does not exist is refused as
    // usage too.
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"convert", "--mode", "WAVTOMP3", "--keep-tree", dir.filePath("nowhere"), "x.wav"}).exitCode, 2);
}

// A source of more than 16 bits (24-bit or floating-point WAV) is measured as it is copied and gets its
// ReplayGain as a 16-bit one does, whether the target keeps its bits (FLAC) or not (MP3).
TEST(CliLoudness, WideSourcesGetTheirReplayGain)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath("deep.wav"), floating = dir.filePath("floating.wav");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-b", "24", deep, "synth", "4", "sine", "1000", "vol", "-20dB"}));
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", floating, "synth", "4",
                              "sine", "1000", "vol", "-20dB"}));
    // The gain tag's key depends on the target: a plain Vorbis comment in FLAC, a TXXX frame in
    // MP3. Both wide sources should get +2 dB.
    for (const auto& [mode, tag] : {std::pair{"WAVTOFLAC", "REPLAYGAIN_TRACK_GAIN"}, std::pair{"WAVTOMP3", "TXXX:REPLAYGAIN_TRACK_GAIN"}}) {
        SCOPED_TRACE(mode);
        const QString out = dir.filePath(mode);
        const ToolResult r = run(tonveraCliPath(), {"convert", "--mode", mode, "--out", out, "--replaygain", "track", deep, floating});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (const QString& name : QDir(out).entryList(QDir::Files)) {
            const QJsonObject tags = mutagenTags(out + "/" + name);
            EXPECT_NEAR(decibels(tags[tag].toString()), 2.0, 0.2) << name.toStdString() << QJsonDocument(tags).toJson().toStdString();
        }
        // Counting the outputs makes sure the loop above checked two files; an empty folder would
        // pass it silently.
        EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);
    }
}

// loudness says what it could not do: a damaged file is measured as far as it can be read with a
// warning, and --write on digital silence (which has no loudness) says that no gain was written.
TEST(CliLoudness, DamagedFilesAndSilenceAreNamed)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath("tone.wav"), flac = dir.filePath("tone.flac");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "4", "sine", "1000", "vol", "-20dB"}));
    ASSERT_TRUE(runOk("flac", {"-s", "-o", flac, wav}));
    QByteArray bytes = readFile(flac);
    // XOR with 0x5a on 40 bytes in the middle corrupts the audio frames there but leaves the
    // headers intact. Measurement then goes on past the damage, with a warning and exit code 1.
    for (int i = 0; i < 40; ++i)
        bytes[bytes.size() / 2 + i] = char(bytes[bytes.size() / 2 + i] ^ 0x5a);
    const QString damaged = dir.filePath("damaged.flac");
    ASSERT_TRUE(writeFile(damaged, bytes));
    const ToolResult measured = run(tonveraCliPath(), {"loudness", damaged});
    EXPECT_EQ(measured.exitCode, 1);
    EXPECT_TRUE(measured.out.contains("damaged.flac: integrated")) << measured.out.toStdString();
    EXPECT_TRUE(measured.err.contains("damaged.flac: damaged or truncated")) << measured.err.toStdString();

    const QString silentWav = dir.filePath("silent.wav"), silent = dir.filePath("silent.flac");
    // -D turns off sox's dither, so the samples stay exact zeros; dithered output would not be
    // digital silence.
    ASSERT_TRUE(runOk("sox", {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", silentWav, "trim", "0", "3"}));
    ASSERT_TRUE(runOk("flac", {"-s", "-o", silent, silentWav}));
    const ToolResult written = run(tonveraCliPath(), {"loudness", "--write", silent});
    EXPECT_EQ(written.exitCode, 1);
    EXPECT_TRUE(written.err.contains("silent.flac: no track gain written: the file is silence"))
        << written.err.toStdString();
    // Mutagen must find no track gain tag in the silent file after the refused write.
    EXPECT_FALSE(mutagenTags(silent).contains("REPLAYGAIN_TRACK_GAIN"));
}

TEST(CliLoudness, RipNamesTracksFromTheDiscAndMeasuresThem)
{
    // Three tracks of tones are written as a cue sheet and bin. Their titles are then added to the
    // sheet by text replacement, which relies on each TRACK line ending in a newline.
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {300, 300, 300}, FrameContent::Tones);
    // CD-Text in the sheet: the disc's performer and title, titles for tracks 1 and 2 (one of them hostile).
    QByteArray sheet = readFile(cue);
    // Lines before the first FILE line describe the disc: its performer fills %albumartist%, its
    // title %album% and the log's name.
    sheet.prepend("PERFORMER \"The Band\"\nTITLE \"First Album\"\n");
    sheet.replace("TRACK 01 AUDIO\n", "TRACK 01 AUDIO\n    TITLE \"Song One\"\n");
    sheet.replace("TRACK 02 AUDIO\n", "TRACK 02 AUDIO\n    TITLE \"../../Escape\"\n");
    QFile::remove(cue);
    ASSERT_TRUE(writeFile(cue, sheet));
    const QString out = dir.filePath("out");
    const ToolResult r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "mp3", "--out", out, "--replaygain", "album"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // "../../Escape" becomes ".._.._Escape", so no file leaves out. Track 3 has no title and is
    // named "Track 3". Album and track gain land in every file.
    EXPECT_EQ(filesBelow(out), QStringList({"01 Song One.mp3", "02 .._.._Escape.mp3", "First Album.log", "Track 3.mp3"}))
        << "a track without a title keeps its usual name; the rip's log is named after the album";
    const QJsonObject one = mutagenTags(out + "/01 Song One.mp3");
    EXPECT_EQ(one["TIT2"].toString(), "Song One");
    EXPECT_EQ(one["TALB"].toString(), "First Album");
    EXPECT_FALSE(one["TXXX:REPLAYGAIN_TRACK_GAIN"].toString().isEmpty()) << QJsonDocument(one).toJson().toStdString();
    EXPECT_EQ(one["TXXX:REPLAYGAIN_ALBUM_GAIN"], mutagenTags(out + "/Track 3.mp3")["TXXX:REPLAYGAIN_ALBUM_GAIN"]);

    const QString albums = dir.filePath("albums");
    // Only track 1 is ripped, to WAV, through a template that makes two folders; the gain is read
    // back from the WAV as an ID3 TXXX frame.
    const ToolResult wav = run(tonveraCliPath(), {"rip", "--image", cue, "--tracks", "1", "--format", "wav", "--out", albums,
                                                  "--name", "%albumartist%/%album%/%track% %title%", "--replaygain", "track"});
    EXPECT_EQ(wav.exitCode, 0) << wav.err.toStdString();
    EXPECT_EQ(filesBelow(albums), QStringList({"The Band/First Album/01 Song One.wav", "The Band/First Album/First Album.log"}))
        << "the log lies beside the tracks, in the folder the template made";
    EXPECT_FALSE(mutagenTags(albums + "/The Band/First Album/01 Song One.wav")["TXXX:REPLAYGAIN_TRACK_GAIN"].toString().isEmpty());
}
