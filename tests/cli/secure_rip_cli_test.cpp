// tonvera-cli rip's honest ends: the AccurateRip verdicts from a saved entry, the exit status, the log
// and verify-log; a test drive whose frames read wrong every time ends in "damaged" and exit 3.
#include "support/DiscImage.h"
#include "support/Tools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testtools;

namespace {

QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// The text after "prefix" up to the end of its line in out; empty when out has no such line.
QByteArray lineAfter(const QByteArray& out, const QByteArray& prefix)
{
    const qsizetype at = out.indexOf(prefix);
    if (at < 0)
        return {};
    const qsizetype from = at + prefix.size();
    return out.mid(from, out.indexOf('\n', from) - from);
}

// A disc's AccurateRip IDs as its rip log gives them: ID 1, ID 2, the CDDB ID.
struct DiscIds {
    uint32_t id1 = 0, id2 = 0, cddb = 0;
};

DiscIds idsOfLog(const QByteArray& log)
{
    const QList<QByteArray> ar = lineAfter(log, "AccurateRip disc ID: ").split(' ').value(0).split('-');
    return {ar.value(0).toUInt(nullptr, 16), ar.value(1).toUInt(nullptr, 16),
            lineAfter(log, "CDDB disc ID: ").toUInt(nullptr, 16)};
}

// A log's text with its checksum line in place of its last line, as if written so.
QByteArray resealed(const QByteArray& log)
{
    QByteArray text = log.left(log.lastIndexOf('\n', log.size() - 2) + 1);
    return text + "SHA-256: " + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + "\n";
}

// An AccurateRip entry: pressings of the disc of ids, (confidence, checksum) per track.
QByteArray entry(const DiscIds& ids, const std::vector<std::vector<std::pair<int, uint32_t>>>& pressings)
{
    QByteArray bytes;
    for (const auto& tracks : pressings) {
        bytes += char(tracks.size());
        bytes += le32(ids.id1) + le32(ids.id2) + le32(ids.cddb);
        for (auto [confidence, crc] : tracks)
            bytes += char(confidence) + le32(crc) + le32(0);
    }
    return bytes;
}

uint32_t whipper(const QString& wav, const char* version, int number, int count)
{
    const ToolResult r = run("accuraterip-checksum", {QStringLiteral("--accuraterip-") + version, wav,
                                                      QString::number(number), QString::number(count)});
    return QString::fromLatin1(r.out).trimmed().toUInt(nullptr, 16);
}

} // namespace

TEST(CliSecureRip, AccurateRipVerdictsDecideTheExitStatusAndTheLogHoldsThem)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {120, 90}, FrameContent::Tones);
    // The checksums of a first rip, by whipper, make the entries.
    const QString first = dir.filePath("first");
    ASSERT_EQ(run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--mode", "burst", "--out", first}).exitCode, 0);
    const uint32_t v2of1 = whipper(first + "/Track 1.wav", "v2", 1, 2);
    const uint32_t v1of2 = whipper(first + "/Track 2.wav", "v1", 2, 2);
    const DiscIds ids = idsOfLog(readFile(first + "/Rip.log")), other{ids.id1 + 1, ids.id2, ids.cddb};
    ASSERT_NE(ids.id1, 0u);

    struct Case {
        const char* name;
        QByteArray entry;
        int exitCode;
        const char* track1;
        const char* track2;
        const char* lookup;   // the log's line on the database
    };
    const Case cases[] = {
        {"two pressings", entry(ids, {{{7, v2of1}, {3, 0x1234}}, {{1, 0x9999}, {2, v1of2}}}), 0,
         "accurate (confidence 7, v2)", "accurate (confidence 2, v1)", "2 pressing(s) found at "},
        {"a track that matches nothing", entry(ids, {{{5, v2of1}, {4, 0x1234}}}), 3, "accurate (confidence 5, v2)",
         "NOT accurate", "1 pressing(s) found at "},
        {"no entry", QByteArray(), 0, "not in database", "not in database", "the disc is not in the database"},
        // Entries of other discs are no verdict on this one, and the log says what came.
        {"another disc's IDs", entry(other, {{{7, v2of1}, {7, v1of2}}}), 0, "not checked", "not checked",
         "not checked, the answer holds 1 pressing(s) of another disc and none of this one"},
        {"another disc's track count", entry(ids, {{{5, v2of1}}}), 0, "not checked", "not checked",
         "another disc and none of this one (the first: 1 tracks"},
        {"255 tracks", entry(ids, {std::vector<std::pair<int, uint32_t>>(255, {9, 0x1234})}), 0, "not checked",
         "not checked", "(the first: 255 tracks"},
        {"this disc and another", entry(other, {{{9, 0x1234}, {9, 0x1234}}}) + entry(ids, {{{7, v2of1}, {2, v1of2}}}), 0,
         "accurate (confidence 7, v2)", "accurate (confidence 2, v1)", "1 pressing(s) found at "},
        {"confidence 0", entry(ids, {{{0, v2of1}, {0, 0x1234}}}), 0, "in database with confidence 0 only",
         "in database with confidence 0 only", "1 pressing(s) found at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString response = dir.filePath("entry.bin"), out = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(response, c.entry));
        const ToolResult r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--out", out,
                                                    "--accuraterip-file", response});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QByteArray("Track 1.wav: extracted, ") + c.track1)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QByteArray("Track 2.wav: extracted, ") + c.track2)) << r.out.toStdString();
        const QByteArray log = readFile(out + "/Rip.log");
        EXPECT_TRUE(lineAfter(log, "AccurateRip database: ").contains(c.lookup)) << log.toStdString();
        EXPECT_TRUE(log.contains(QByteArray(": ") + c.track2 + "\n")) << log.toStdString();
        EXPECT_TRUE(log.contains("Read mode: Secure"));
        EXPECT_TRUE(log.contains(QStringLiteral("AccurateRip v1: %1").arg(whipper(first + "/Track 2.wav", "v1", 2, 2), 8, 16, QChar('0')).toUtf8()));
        EXPECT_EQ(run(tonveraCliPath(), {"verify-log", out + "/Rip.log"}).exitCode, 0);
    }
}

TEST(CliSecureRip, UnstableFramesEndInDamagedAndExit3AndAnEditedLogIsCaught)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {100, 60}, FrameContent::Counter);
    const QString out = dir.filePath("out");
    qputenv("TONVERA_READ_FAULTS", "130!");
    const ToolResult r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--out", out});
    qunsetenv("TONVERA_READ_FAULTS");
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Track 1.wav: extracted, not checked")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Track 2.wav: extracted, damaged at 00:00.30")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("AccurateRip: not checked, no network:")) << r.out.toStdString();
    // A track no database checked is counted apart from the good ones.
    const QByteArray summary = "0 of 2 track(s) accurate, 1 not checked by AccurateRip, 1 damaged or NOT accurate\n";
    EXPECT_TRUE(r.out.contains("Summary: " + summary)) << r.out.toStdString();
    const QString logPath = out + "/Rip.log";
    QByteArray log = readFile(logPath);
    EXPECT_TRUE(log.contains("\nSummary: " + summary)) << log.toStdString();
    EXPECT_TRUE(log.contains("  Unstable frames: 00:00.30\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("Result: damaged at 00:00.30"));
    const ToolResult intact = run(tonveraCliPath(), {"verify-log", logPath});
    EXPECT_EQ(intact.exitCode, 0);
    EXPECT_TRUE(intact.out.contains("an integrity check, not a proof of origin")) << intact.out.toStdString();
    EXPECT_TRUE(run(tonveraCliPath(), {"verify-log", "--help"}).out.contains("not a proof of who wrote the log"));
    log.replace("damaged at 00:00.30", "accurate (confidence 9, v2)");
    ASSERT_TRUE(writeFile(dir.filePath("edited.log"), log));
    const ToolResult edited = run(tonveraCliPath(), {"verify-log", dir.filePath("edited.log")});
    EXPECT_EQ(edited.exitCode, 3);
    EXPECT_TRUE(edited.out.contains("EDITED"));
    ASSERT_TRUE(writeFile(dir.filePath("plain.txt"), "no log\n"));
    EXPECT_EQ(run(tonveraCliPath(), {"verify-log", dir.filePath("plain.txt")}).exitCode, 1);
    EXPECT_EQ(run(tonveraCliPath(), {"verify-log"}).exitCode, 2);
    for (const QStringList& bad : {QStringList{"--mode", "fast"}, QStringList{"--offset", "x"}, QStringList{"--offset", "99999"}})
        EXPECT_EQ(run(tonveraCliPath(), QStringList{"rip", "--image", cue, "--out", out} + bad).exitCode, 2) << bad.join(' ').toStdString();
}

// A rip with --cue is checked again later: from its folder, from the sheet, from a sheet without the
// table of contents lines; a changed sample makes its track NOT accurate.
TEST(CliSecureRip, VerifyRecomputesTheChecksumsOfAnEarlierRipFromItsCueSheet)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {120, 90, 80}, FrameContent::Tones);
    const QString out = dir.filePath("out");
    const ToolResult rip = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--out", out, "--cue", "--mode", "burst"});
    ASSERT_EQ(rip.exitCode, 0) << rip.err.toStdString();
    const QByteArray sheet = readFile(out + "/Rip.cue");
    EXPECT_TRUE(sheet.contains("FILE \"Track 2.wav\" WAVE\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n")) << sheet.toStdString();
    uint32_t v2[3];
    for (int t = 1; t <= 3; ++t)
        v2[t - 1] = whipper(QStringLiteral("%1/Track %2.wav").arg(out).arg(t), "v2", t, 3);
    const QString response = dir.filePath("entry.bin");
    ASSERT_TRUE(writeFile(response, entry(idsOfLog(readFile(out + "/Rip.log")), {{{3, v2[0]}, {4, v2[1]}, {5, v2[2]}}})));

    ASSERT_TRUE(writeFile(dir.filePath("bare.cue"), QByteArray(sheet).replace("REM TONVERA TOC", "REM X")
                                                                      .replace("\"Track", "\"out/Track")));
    for (const QString& target : {out, out + "/Rip.cue", dir.filePath("bare.cue")}) {
        SCOPED_TRACE(target.toStdString());
        const ToolResult r = run(tonveraCliPath(), {"verify", "--accuraterip-file", response, target});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("accurate (confidence 4, v2)")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("CTDB CRC of the disc: "));
    }
    QByteArray track2 = readFile(out + "/Track 2.wav");
    track2[50000] = char(track2[50000] ^ 0x40);   // inside the audio, after the 44-byte header
    ASSERT_TRUE(writeFile(out + "/Track 2.wav", track2));
    const ToolResult changed = run(tonveraCliPath(), {"verify", "--accuraterip-file", response, out});
    EXPECT_EQ(changed.exitCode, 3);
    EXPECT_TRUE(changed.out.contains("NOT accurate")) << changed.out.toStdString();
    // With no AccurateRip answer the folder's log still tells the changed track: its cue sheet and its log
    // are both read.
    const ToolResult unchecked = run(tonveraCliPath(), {"verify", "--accuraterip-address", "http://127.0.0.1:9", out});
    EXPECT_EQ(unchecked.exitCode, 3) << unchecked.out.toStdString();
    EXPECT_TRUE(unchecked.out.contains("Cue sheet: " + (out + "/Rip.cue").toUtf8())) << unchecked.out.toStdString();
    EXPECT_TRUE(unchecked.out.contains("Rip log: " + (out + "/Rip.log").toUtf8()));
    EXPECT_EQ(unchecked.out.count(" matches"), 2);
    EXPECT_EQ(unchecked.out.count(" DIFFERS"), 1);
    EXPECT_EQ(run(tonveraCliPath(), {"verify", dir.filePath("nowhere")}).exitCode, 1);
    EXPECT_EQ(run(tonveraCliPath(), {"verify"}).exitCode, 2);
}

// A FLAC rip of an enhanced CD (a data track after the audio) checked from its log alone: the log's
// table of contents gives the disc's IDs (the files alone would not: the data track has none), every
// track is accurate and matches the log's CRC, the CTDB CRC is that of a WAV rip of the same disc.
// A track re-encoded with one changed sample differs from the log and is NOT accurate; an edited log
// proves nothing.
TEST(CliSecureRip, VerifyChecksFlacRipsFromTheirLogAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("disc.bin"), counterFrames(0, 210) + QByteArray(100 * 2352, '\x5a')));
    ASSERT_TRUE(writeFile(dir.filePath("disc.cue"), "FILE \"disc.bin\" BINARY\n"
                                                    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                    "  TRACK 02 AUDIO\n    INDEX 01 00:01:45\n"
                                                    "  TRACK 03 MODE1/2352\n    INDEX 01 00:02:60\n"));
    const QString cue = dir.filePath("disc.cue"), wav = dir.filePath("wav"), flac = dir.filePath("flac");
    const ToolResult wavRip = run(tonveraCliPath(), {"rip", "--image", cue, "--tracks", "1-2", "--format", "wav",
                                                     "--mode", "burst", "--out", wav, "--cue", "--no-lookup"});
    ASSERT_EQ(wavRip.exitCode, 0) << wavRip.err.toStdString();
    const QString response = dir.filePath("entry.bin");
    ASSERT_TRUE(writeFile(response, entry(idsOfLog(readFile(wav + "/Rip.log")), {{{6, whipper(wav + "/Track 1.wav", "v2", 1, 2)},
                                            {8, whipper(wav + "/Track 2.wav", "v2", 2, 2)}}})));
    const ToolResult flacRip = run(tonveraCliPath(), {"rip", "--image", cue, "--tracks", "1-2", "--format", "flac",
                                                      "--out", flac, "--accuraterip-file", response, "--no-lookup"});
    ASSERT_EQ(flacRip.exitCode, 0) << flacRip.out.toStdString() << flacRip.err.toStdString();
    ASSERT_FALSE(QFile::exists(flac + "/Rip.cue"));
    const QByteArray log = readFile(flac + "/Rip.log");
    const QByteArray discId = lineAfter(log, "AccurateRip disc ID: ");
    ASSERT_FALSE(discId.isEmpty());

    const ToolResult fromWav = run(tonveraCliPath(), {"verify", "--accuraterip-file", response, wav});
    ASSERT_EQ(fromWav.exitCode, 0) << fromWav.out.toStdString();
    for (const QString& target : {flac, flac + "/Rip.log"}) {
        SCOPED_TRACE(target.toStdString());
        const ToolResult r = run(tonveraCliPath(), {"verify", "--accuraterip-file", response, target});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("Rip log: " + (flac + "/Rip.log").toUtf8() + " (intact)")) << r.out.toStdString();
        EXPECT_TRUE(discId.endsWith("(" + lineAfter(r.out, "AccurateRip disc ID: ") + ")")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("accurate (confidence 6, v2)"));
        EXPECT_TRUE(r.out.contains("accurate (confidence 8, v2)"));
        EXPECT_EQ(r.out.count(" matches"), 2);
        EXPECT_EQ(lineAfter(r.out, "CTDB CRC of the disc: "), lineAfter(fromWav.out, "CTDB CRC of the disc: "));
        EXPECT_FALSE(lineAfter(r.out, "CTDB CRC of the disc: ").isEmpty());
    }

    // Track 2 decoded by flac, one sample changed, encoded again.
    const QString decoded = dir.filePath("track2.wav");
    ASSERT_TRUE(runOk("flac", {"-d", "-s", "-o", decoded, flac + "/Track 2.flac"}));
    QByteArray samples = readFile(decoded);
    samples[samples.size() / 2] = char(samples[samples.size() / 2] ^ 0x10);   // not in the last 5 frames AccurateRip skips
    ASSERT_TRUE(writeFile(decoded, samples));
    ASSERT_TRUE(runOk("flac", {"-s", "-f", "-o", flac + "/Track 2.flac", decoded}));
    const ToolResult changed = run(tonveraCliPath(), {"verify", "--accuraterip-file", response, flac});
    EXPECT_EQ(changed.exitCode, 3);
    EXPECT_TRUE(changed.out.contains(" DIFFERS")) << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("NOT accurate"));

    // A log edited to give the changed file's CRC and sealed again passes its own check; verify's verdict
    // comes first and from the audio, and says what the log's check is worth.
    const QByteArray changedCrc = lineAfter(changed.out, "\n    2  ").left(8);
    QByteArray forged = log;
    forged.replace(forged.indexOf("  Copy CRC: ", forged.indexOf("Track 02\n")) + 12, 8, changedCrc);
    ASSERT_TRUE(writeFile(flac + "/Rip.log", resealed(forged)));
    const ToolResult resealed = run(tonveraCliPath(), {"verify-log", flac + "/Rip.log"});
    EXPECT_EQ(resealed.exitCode, 0);
    EXPECT_TRUE(resealed.out.contains("an integrity check, not a proof of origin")) << resealed.out.toStdString();
    const ToolResult afterForgery = run(tonveraCliPath(), {"verify", "--accuraterip-file", response, flac});
    EXPECT_EQ(afterForgery.exitCode, 3) << afterForgery.out.toStdString();
    EXPECT_EQ(afterForgery.out.count(" matches"), 2) << afterForgery.out.toStdString();
    const qsizetype verdict = afterForgery.out.indexOf("AccurateRip, from the audio: 1 of 2 track(s) accurate, 1 NOT accurate");
    EXPECT_GE(verdict, 0) << afterForgery.out.toStdString();
    EXPECT_LT(verdict, afterForgery.out.indexOf("Rip log: "));
    EXPECT_TRUE(afterForgery.out.contains("integrity check, not a proof of origin"));

    QByteArray edited = log;
    edited.replace("Peak level", "Peak levels");
    ASSERT_TRUE(writeFile(flac + "/Rip.log", edited));
    const ToolResult afterEdit = run(tonveraCliPath(), {"verify", "--accuraterip-file", response, flac + "/Rip.log"});
    EXPECT_EQ(afterEdit.exitCode, 3);
    EXPECT_TRUE(afterEdit.out.contains("EDITED")) << afterEdit.out.toStdString();
}

// verify reads only files in the folder of the log or sheet that names them (or below it): one that
// points at a good copy elsewhere, by a path up, an absolute path or a link, is refused and said so.
TEST(CliSecureRip, VerifyReadsNoFileOutsideTheFolderOfItsLogOrSheet)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {90, 80}, FrameContent::Tones);
    const QString good = dir.filePath("good"), crafted = dir.filePath("crafted/rip");
    const ToolResult rip = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--mode", "burst", "--out",
                                                  good, "--cue", "--no-lookup"});
    ASSERT_EQ(rip.exitCode, 0) << rip.err.toStdString();
    const QByteArray log = readFile(good + "/Rip.log"), sheet = readFile(good + "/Rip.cue");
    const QByteArray elsewhere = (good + "/Track 2.wav").toUtf8();
    struct Case {
        const char* name;
        const char* listing;
        QByteArray text;
        bool link;   // crafted/rip/Track 2.wav: a link to the good copy
    };
    const Case cases[] = {
        {"a log's path up", "Rip.log", resealed(QByteArray(log).replace("File: Track 2.wav", "File: ../../good/Track 2.wav")), false},
        {"a log's absolute path", "Rip.log", resealed(QByteArray(log).replace("File: Track 2.wav", "File: " + elsewhere)), false},
        {"a sheet's absolute path", "Rip.cue", QByteArray(sheet).replace("\"Track 2.wav\"", "\"" + elsewhere + "\""), false},
        {"a link in the folder", "Rip.log", log, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(crafted).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(crafted));
        ASSERT_TRUE(QFile::copy(good + "/Track 1.wav", crafted + "/Track 1.wav"));
        ASSERT_TRUE(!c.link || QFile::link(good + "/Track 2.wav", crafted + "/Track 2.wav"));
        ASSERT_TRUE(writeFile(crafted + "/" + c.listing, c.text));
        const ToolResult r = run(tonveraCliPath(), {"verify", "--accuraterip-address", "http://127.0.0.1:9", crafted});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QByteArray("unreadable: not read: it lies outside the folder of ") + c.listing))
            << r.out.toStdString();
        EXPECT_TRUE(c.link || r.out.contains(elsewhere)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("  Track 1.wav\n")) << r.out.toStdString();
    }
}

// A log naming more tracks than the process may open files is checked whole: one file is open at a time.
TEST(CliSecureRip, VerifyOpensOneTrackAtATime)
{
    QTemporaryDir dir;
    const QString cue = writeCueBin(dir.path(), "disc", {20}, FrameContent::Tones);
    const QString one = dir.filePath("one"), many = dir.filePath("many");
    ASSERT_EQ(run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--mode", "burst", "--out", one,
                                     "--no-lookup"}).exitCode, 0);
    const QByteArray crc = lineAfter(readFile(one + "/Rip.log"), "  Copy CRC: ");
    ASSERT_EQ(crc.size(), 8);
    ASSERT_TRUE(QDir().mkpath(many));
    constexpr int Tracks = 150;
    QByteArray log = "A log of many tracks\n";
    for (int t = 1; t <= Tracks; ++t) {
        ASSERT_TRUE(QFile::copy(one + "/Track 1.wav", QStringLiteral("%1/t%2.wav").arg(many).arg(t)));
        log += QStringLiteral("\nTrack %1\n  File: t%1.wav\n  Copy CRC: ").arg(t).toUtf8() + crc + "\n";
    }
    ASSERT_TRUE(writeFile(many + "/Rip.log", resealed(log + "end\n")));
    const ToolResult r = run("prlimit", {"--nofile=100", tonveraCliPath(), "verify", "--accuraterip-address",
                                         "http://127.0.0.1:9", many});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(" matches"), Tracks) << r.out.toStdString();
}

// rip takes audio hidden before track 1 as "Track 0" by default, into its cue sheet (track 1's INDEX 00
// in that file) and its log, which verify reads it back from; --no-htoa leaves it out and says so.
TEST(CliSecureRip, HiddenTrackOneAudioIsRippedAsTrackZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("disc.bin"), counterFrames(0, 240)));
    ASSERT_TRUE(writeFile(dir.filePath("disc.cue"), "FILE \"disc.bin\" BINARY\n"
                                                    "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:40\n"
                                                    "  TRACK 02 AUDIO\n    INDEX 01 00:01:45\n"));
    const QString cue = dir.filePath("disc.cue"), out = dir.filePath("out"), without = dir.filePath("without");
    const ToolResult r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--mode", "burst",
                                                "--out", out, "--cue", "--no-lookup"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Track 0.wav: extracted, hidden track, not in AccurateRip")) << r.out.toStdString();
    EXPECT_EQ(wavData(readFile(out + "/Track 0.wav")), counterFrames(0, 40));
    EXPECT_EQ(wavData(readFile(out + "/Track 1.wav")), counterFrames(40, 80));
    EXPECT_TRUE(readFile(out + "/Rip.cue").contains("FILE \"Track 0.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 00 00:00:00\r\n"
                                                    "FILE \"Track 1.wav\" WAVE\r\n    INDEX 01 00:00:00\r\n"));
    const QByteArray log = readFile(out + "/Rip.log");
    EXPECT_TRUE(log.contains("Hidden track one audio: 00:00.40 before track 1, ripped as track 0\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("Track 00\n  File: Track 0.wav\n"));
    const ToolResult verified = run(tonveraCliPath(), {"verify", "--accuraterip-address", "http://127.0.0.1:9", out + "/Rip.log"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString();
    EXPECT_TRUE(verified.out.contains("hidden track (no AR entry)")) << verified.out.toStdString();
    EXPECT_EQ(verified.out.count(" matches"), 3);

    const ToolResult plain = run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--mode", "burst",
                                                    "--out", without, "--no-lookup", "--no-htoa"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_FALSE(QFile::exists(without + "/Track 0.wav"));
    EXPECT_TRUE(readFile(without + "/Rip.log").contains("Hidden track one audio: 00:00.40 before track 1, not ripped (not asked for)\n"));
}
