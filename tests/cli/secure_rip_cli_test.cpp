// tonvera-cli rip's honest ends: the AccurateRip verdicts from a saved entry, the CUETools database's
// (CTDB) from a loopback server, the exit status, the log and verify-log; a test drive whose frames read
// wrong every time ends in "damaged" and exit 3.
#include "support/CtdbFixtures.h"
#include "support/DiscImage.h"
#include "support/HttpTestServer.h"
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
    const QByteArray summary = "0 of 2 track(s) accurate, 1 not checked by AccurateRip or CTDB, 1 damaged or NOT accurate\n";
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

// Every rip and verify asks CTDB beside AccurateRip: the log holds the disc's TOC ID and CRC and each
// track's verdict; a track either database vouches for is good; exit 3 only when a database that knows
// the disc holds a track otherwise and neither vouches for it; a look-up that fails is "not checked" with
// its reason and no verdict.
TEST(CliSecureRip, CtdbVerdictsStandBesideAccurateRipsInTheLogAndTheExitStatus)
{
    QTemporaryDir dir;
    const std::vector<uint32_t> frames = {300, 205};   // not a whole number of strides
    const QString cue = writeCueBin(dir.path(), "disc", frames, FrameContent::Tones);
    const QByteArray toc = "0:300:505", other = "0:250:505";
    const CtdbSums sums = ctdbSumsOf(readFile(dir.filePath("disc.bin")), frames);
    const uint32_t t1 = sums.tracks[0], t2 = sums.tracks[1];
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QString ctdb = server.address() + "/ctdb";
    // The AccurateRip entry of the disc, for the cases where its verdict and CTDB's meet.
    const QString first = dir.filePath("first");
    ASSERT_EQ(run(tonveraCliPath(), {"rip", "--image", cue, "--format", "wav", "--mode", "burst", "--out", first,
                                     "--no-lookup"}).exitCode, 0);
    const DiscIds ids = idsOfLog(readFile(first + "/Rip.log"));
    const QString arMatches = dir.filePath("ar-matches.bin"), arDiffers = dir.filePath("ar-differs.bin");
    ASSERT_TRUE(writeFile(arMatches, entry(ids, {{{4, whipper(first + "/Track 1.wav", "v2", 1, 2)},
                                                  {4, whipper(first + "/Track 2.wav", "v2", 2, 2)}}})));
    ASSERT_TRUE(writeFile(arDiffers, entry(ids, {{{4, 0x1234}, {4, 0x5678}}})));

    struct Case {
        const char* name;
        HttpTestServer::Response answer;
        QString arFile;         // empty: AccurateRip not reached
        QString address;        // empty: the server's
        int exitCode;
        const char* track1;     // the track's CTDB verdict
        const char* track2;
        const char* lookup;     // the log's line on CTDB
        const char* summary;
    };
    const Case cases[] = {
        {"two entries", {200, ctdbAnswer(toc, sums.disc, {{5, {t1, t2}}, {2, {t1, t2 ^ 1}}})}, {}, {}, 0,
         "accurate (confidence 7)", "accurate (confidence 5)", "2 entries found at ", "2 of 2 track(s) accurate"},
        {"a track differs", {200, ctdbAnswer(toc, sums.disc, {{3, {t1, t2 ^ 0x100}}})}, {}, {}, 3,
         "accurate (confidence 3)", "differs", "1 entry found at ", "1 of 2 track(s) accurate, 1 damaged or NOT accurate"},
        {"AccurateRip vouches where CTDB differs", {200, ctdbAnswer(toc, sums.disc, {{3, {t1 ^ 1, t2 ^ 1}}})}, arMatches,
         {}, 0, "differs", "differs", "1 entry found at ", "2 of 2 track(s) accurate"},
        {"CTDB vouches where AccurateRip does not", {200, ctdbAnswer(toc, sums.disc, {{3, {t1, t2}}})}, arDiffers, {}, 0,
         "accurate (confidence 3)", "accurate (confidence 3)", "1 entry found at ", "2 of 2 track(s) accurate"},
        {"neither vouches", {200, ctdbAnswer(toc, sums.disc, {{3, {t1 ^ 1, t2}}})}, arDiffers, {}, 3, "differs",
         "accurate (confidence 3)", "1 entry found at ", "1 of 2 track(s) accurate, 1 damaged or NOT accurate"},
        {"unknown disc", {404, "Not Found"}, {}, {}, 0, "not in database", "not in database",
         "the disc is not in the database", "0 of 2 track(s) accurate, 2 not checked by AccurateRip or CTDB"},
        {"another table of contents only", {200, ctdbAnswer(other, sums.disc, {{9, {t1 ^ 1, t2 ^ 1}}})}, {}, {}, 0,
         "not in database", "not in database", "(and 1 of another table of contents, left out)",
         "0 of 2 track(s) accurate, 2 not checked by AccurateRip or CTDB"},
        {"malformed answer", {200, "<ctdb><entry"}, {}, {}, 0, "not checked", "not checked",
         "not checked, The CTDB answer is not well-formed XML", "0 of 2 track(s) accurate, 2 not checked by AccurateRip or CTDB"},
        {"server error", {503, "busy"}, {}, {}, 0, "not checked", "not checked",
         "not checked, the database answered HTTP 503", "0 of 2 track(s) accurate, 2 not checked by AccurateRip or CTDB"},
        {"service down", {200, ctdbAnswer(toc, sums.disc, {{3, {t1 ^ 1, t2 ^ 1}}})}, {}, "http://127.0.0.1:9", 0,
         "not checked", "not checked", "not checked, no network", "0 of 2 track(s) accurate, 2 not checked by AccurateRip or CTDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve(ctdbLookupPath(toc), c.answer);
        const QString out = dir.filePath(QString::fromLatin1(c.name));
        QStringList args = {"rip", "--image", cue, "--format", "wav", "--mode", "burst", "--out", out, "--no-lookup",
                            "--ctdb-address", c.address.isEmpty() ? ctdb : c.address};
        if (!c.arFile.isEmpty())
            args << "--accuraterip-file" << c.arFile;
        const ToolResult r = run(tonveraCliPath(), args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QByteArray("Track 1.wav: extracted, ")) && r.out.contains(QByteArray("; CTDB: ") + c.track1 + "\n"))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QByteArray("; CTDB: ") + c.track2 + "\n")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QByteArray("Summary: ") + c.summary)) << r.out.toStdString();
        const QByteArray log = readFile(out + "/Rip.log");
        EXPECT_TRUE(lineAfter(log, "CTDB database: ").contains(c.lookup)) << log.toStdString();
        EXPECT_TRUE(log.contains("  CTDB CRC: " + hex8(t1) + ": " + c.track1 + "\n")) << log.toStdString();
        EXPECT_TRUE(log.contains("  CTDB CRC: " + hex8(t2) + ": " + c.track2 + "\n")) << log.toStdString();
        EXPECT_EQ(lineAfter(log, "CTDB CRC of the disc: "), hex8(sums.disc));
        EXPECT_FALSE(lineAfter(log, "CTDB TOC ID: ").isEmpty());
        EXPECT_EQ(run(tonveraCliPath(), {"verify-log", out + "/Rip.log"}).exitCode, 0);
    }
    EXPECT_EQ(server.requestedPaths().count(ctdbLookupPath(toc)), int(std::size(cases)) - 1);

    // verify asks the same of the files; a changed sample makes its track differ and exit 3.
    server.serve(ctdbLookupPath(toc), {200, ctdbAnswer(toc, sums.disc, {{5, {t1, t2}}})});
    const QString rip = dir.filePath("two entries");
    const ToolResult verified = run(tonveraCliPath(), {"verify", "--ctdb-address", ctdb, rip});
    EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString();
    EXPECT_EQ(verified.out.count("accurate (confidence 5)"), 2) << verified.out.toStdString();
    EXPECT_TRUE(verified.out.contains("CTDB, from the audio: 2 of 2 track(s) accurate, 0 differ")) << verified.out.toStdString();
    EXPECT_EQ(lineAfter(verified.out, "CTDB TOC ID: "), lineAfter(readFile(rip + "/Rip.log"), "CTDB TOC ID: "));
    QByteArray track2 = readFile(rip + "/Track 2.wav");
    track2[60000] = char(track2[60000] ^ 0x40);
    ASSERT_TRUE(writeFile(rip + "/Track 2.wav", track2));
    const ToolResult changed = run(tonveraCliPath(), {"verify", "--ctdb-address", ctdb, rip});
    EXPECT_EQ(changed.exitCode, 3) << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("CTDB, from the audio: 1 of 2 track(s) accurate, 1 differ")) << changed.out.toStdString();
    server.serve(ctdbLookupPath(toc), {404, "Not Found"});
    const ToolResult unknown = run(tonveraCliPath(), {"verify", "--ctdb-address", ctdb, rip});
    EXPECT_EQ(unknown.exitCode, 3) << "the log's CRC still tells the changed track";
    EXPECT_TRUE(unknown.out.contains("CTDB: the disc is not in the database")) << unknown.out.toStdString();
    EXPECT_EQ(run(tonveraCliPath(), {"verify", "--ctdb-address", "ftp://x", rip}).exitCode, 2);
    EXPECT_EQ(run(tonveraCliPath(), {"rip", "--image", cue, "--ctdb-address", "file:///etc/passwd"}).exitCode, 2);
}

namespace {

// The audio of a WAV or FLAC track as flac or the file itself gives it.
QByteArray trackAudio(const QString& path, const QString& scratch)
{
    if (!path.endsWith(".flac"))
        return wavData(readFile(path));
    QFile::remove(scratch);
    if (!runOk("flac", {"-d", "-s", "-f", "-o", scratch, path}))
        return {};
    return wavData(readFile(scratch));
}

// Damages frames [from, from + count) of a track's audio: in place in a WAV; decoded, changed and encoded
// again by flac for a FLAC, whose tag is then written by metaflac.
void damageTrack(const QString& path, uint32_t from, uint32_t count, const QString& scratch)
{
    QByteArray audio = trackAudio(path, scratch);
    ASSERT_FALSE(audio.isEmpty());
    for (qsizetype b = qsizetype(from) * 2352; b < qsizetype(from + count) * 2352; ++b)
        audio[b] = char(audio[b] ^ 0x5A);
    if (path.endsWith(".flac")) {
        QByteArray wav = readFile(scratch);
        wav.replace(wav.indexOf(wavData(wav)), audio.size(), audio);
        ASSERT_TRUE(writeFile(scratch, wav));
        ASSERT_TRUE(runOk("flac", {"-s", "-f", "-o", path, scratch}));
        ASSERT_TRUE(runOk("metaflac", {"--set-tag=TITLE=Kept Title", path}));
    } else {
        QByteArray wav = readFile(path);
        wav.replace(wav.indexOf(wavData(wav)), audio.size(), audio);
        ASSERT_TRUE(writeFile(path, wav));
    }
}

// A two-track disc image of counter frames (not a whole number of strides), its CTDB sums and parity of
// 16 symbols, and a CTDB server on 127.0.0.1 that answers for it with one entry of confidence 5 whose
// parity file it serves at /ctdb/parity/100 (with Range requests unless told).
struct CtdbDisc {
    explicit CtdbDisc(bool ranges = true)
    {
        server.serve(ctdbLookupPath(toc), {200, ctdbAnswer(toc, sums.disc, {{5, sums.tracks}}, parity, 16)});
        serveParity(ranges);
    }
    void serveParity(bool ranges) { server.serve("/ctdb/parity/100", {200, parity, {}, 0, -1, ranges}); }

    QTemporaryDir dir;
    const std::vector<uint32_t> frames = {300, 205};
    const QString cue = writeCueBin(dir.path(), "disc", frames, FrameContent::Counter);
    const QByteArray toc = "0:300:505", bin = readFile(dir.filePath("disc.bin"));
    const CtdbSums sums = ctdbSumsOf(bin, frames);
    const QByteArray parity = ctdbParityFile(bin, 16);
    HttpTestServer server;
    const QString ctdb = server.address() + "/ctdb";
};

} // namespace

// verify --repair mends tracks that differ from CTDB with the parity of its most confident entry (fetched
// with Range requests, or whole from a server without them): the mended track is the disc's audio again,
// the damaged file is kept as NAME.damaged.EXT, the tag stays. Damage beyond the parity, a taken
// .damaged name and too little confidence change nothing.
TEST(CliSecureRip, VerifyRepairMendsDamageWithinTheParityAndChangesNothingElse)
{
    CtdbDisc disc;
    ASSERT_TRUE(disc.server.isListening());
    const QDir dir(disc.dir.path());
    const QString &cue = disc.cue, &ctdb = disc.ctdb, scratch = dir.filePath("scratch.wav");
    HttpTestServer& server = disc.server;
    const QByteArray track2 = disc.bin.mid(300 * 2352, 205 * 2352);
    const auto ripTo = [&](const QString& out, const char* format) {
        const ToolResult r = run(tonveraCliPath(), {"rip", "--image", cue, "--format", format, "--mode", "burst", "--out",
                                                    out, "--no-lookup", "--ctdb-address", ctdb});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("; CTDB: accurate (confidence 5)")) << r.out.toStdString();
    };

    struct Case {
        const char* format;
        bool ranges;   // the server answers Range requests
    };
    for (const Case& c : {Case{"wav", true}, Case{"flac", false}}) {
        SCOPED_TRACE(c.format);
        disc.serveParity(c.ranges);
        const QString out = dir.filePath(c.format), file = out + "/Track 2." + c.format;
        ripTo(out, c.format);
        damageTrack(file, 50, 30, scratch);   // 30 sectors: at most four words of each column
        const QByteArray damaged = readFile(file);
        const ToolResult checked = run(tonveraCliPath(), {"verify", "--ctdb-address", ctdb, out});
        EXPECT_EQ(checked.exitCode, 3) << checked.out.toStdString();
        EXPECT_TRUE(checked.out.contains("differs (repairable)")) << checked.out.toStdString();
        EXPECT_EQ(readFile(file), damaged);
        EXPECT_FALSE(QFile::exists(out + "/Track 2.damaged." + c.format));

        const qsizetype asked = server.requestedRanges().size();
        const ToolResult repaired = run(tonveraCliPath(), {"verify", "--repair", "--ctdb-address", ctdb, out});
        EXPECT_EQ(repaired.exitCode, 0) << repaired.out.toStdString() << repaired.err.toStdString();
        EXPECT_TRUE(repaired.out.contains("Track 2: " + QByteArray::number(30 * 588) + " sample(s) repaired"))
            << repaired.out.toStdString();
        EXPECT_EQ(repaired.out.count("accurate (confidence 5)"), 2) << repaired.out.toStdString();
        EXPECT_EQ(trackAudio(file, scratch), track2);
        EXPECT_EQ(readFile(out + "/Track 2.damaged." + c.format), damaged);
        EXPECT_EQ(server.requestedRanges().mid(asked).count("bytes=0-376319"), 1);
        if (QByteArray(c.format) == "flac") {
            EXPECT_EQ(run("metaflac", {"--show-tag=TITLE", file}).out, "TITLE=Kept Title\n");
        }
        EXPECT_EQ(filesBelow(out).filter(".part").size(), 0) << filesBelow(out).join(' ').toStdString();
    }

    // Nothing changes when the damage is beyond the parity, the .damaged name is taken or no entry is
    // confident enough.
    disc.serveParity(true);
    struct Refusal {
        const char* name;
        uint32_t sectors;
        bool nameTaken;
        QStringList options;
        int exitCode;
        const char* says;
    };
    const Refusal refusals[] = {
        {"beyond the parity", 100, false, {}, 3, "CTDB repair: the rip cannot be mended from entry 100: The damage is beyond"},
        {"name taken", 30, true, {}, 1, "Track 2: NOT repaired, the file is as it was: Track 2.damaged.wav is there already"},
        {"too little confidence", 30, false, {"--min-confidence", "6"}, 3,
         "CTDB repair: no entry of confidence 6 or more has parity"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const QString out = dir.filePath(QString::fromLatin1(r.name)), file = out + "/Track 2.wav";
        ripTo(out, "wav");
        damageTrack(file, 20, r.sectors, scratch);
        if (r.nameTaken) {
            ASSERT_TRUE(writeFile(out + "/Track 2.damaged.wav", "the user's own file"));
        }
        const QStringList before = filesBelow(out);
        const QByteArray damaged = readFile(file);
        const ToolResult result = run(tonveraCliPath(), QStringList{"verify", "--repair", "--ctdb-address", ctdb} + r.options + QStringList{out});
        EXPECT_EQ(result.exitCode, r.exitCode) << result.out.toStdString();
        EXPECT_TRUE(result.out.contains(r.says)) << result.out.toStdString();
        EXPECT_EQ(readFile(file), damaged);
        EXPECT_EQ(filesBelow(out), before);
        if (r.nameTaken) {
            EXPECT_EQ(readFile(out + "/Track 2.damaged.wav"), "the user's own file");
        }
    }
    EXPECT_EQ(run(tonveraCliPath(), {"verify", "--repair", "--min-confidence", "none", dir.filePath("wav")}).exitCode, 2);
}

// A secure rip whose reading differs from CTDB the same way every time is mended before it ends when
// asked (--repair): the track holds the disc's audio, the log says how many samples were repaired and
// where the damaged file is kept. Without --repair, or in a lossy format, the track stays damaged.
TEST(CliSecureRip, ASecureRipThatDiffersFromCtdbIsRepairedWhenAsked)
{
    CtdbDisc disc;
    ASSERT_TRUE(disc.server.isListening());
    const QDir dir(disc.dir.path());
    const QString &cue = disc.cue, &ctdb = disc.ctdb;
    const QByteArray& bin = disc.bin;
    QStringList faults;
    for (int f = 350; f < 370; ++f)
        faults << QString::number(f) + "!";
    qputenv("TONVERA_READ_FAULTS", faults.join(',').toLatin1());
    const auto ripTo = [&](const char* out, const char* format, const QStringList& more) {
        return run(tonveraCliPath(), QStringList{"rip", "--image", cue, "--format", format, "--mode", "secure", "--out",
                                                 dir.filePath(out), "--no-lookup", "--ctdb-address", ctdb} + more);
    };
    const ToolResult mended = ripTo("mended", "flac", {"--repair"});
    const ToolResult left = ripTo("left", "flac", {});
    const ToolResult lossy = ripTo("lossy", "mp3", {"--repair"});
    qunsetenv("TONVERA_READ_FAULTS");

    EXPECT_EQ(mended.exitCode, 0) << mended.out.toStdString() << mended.err.toStdString();
    EXPECT_TRUE(mended.out.contains("Track 2.flac: extracted, repaired from CTDB (11760 sample(s)), not checked; CTDB: "
                                    "accurate (confidence 5)")) << mended.out.toStdString();
    EXPECT_EQ(trackAudio(dir.filePath("mended/Track 2.flac"), dir.filePath("scratch.wav")), bin.mid(300 * 2352));
    EXPECT_TRUE(QFile::exists(dir.filePath("mended/Track 2.damaged.flac")));
    const QByteArray log = readFile(dir.filePath("mended/Rip.log"));
    EXPECT_TRUE(log.contains("  Repaired from CTDB: 11760 sample(s); the damaged file is kept as Track 2.damaged.flac\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("CTDB repair: entry 100 (confidence 5) mends 11760 sample(s)\n")) << log.toStdString();
    EXPECT_EQ(lineAfter(log, "CTDB CRC of the disc: "), hex8(disc.sums.disc));
    EXPECT_EQ(run(tonveraCliPath(), {"verify", "--ctdb-address", ctdb, dir.filePath("mended")}).exitCode, 0);

    EXPECT_EQ(left.exitCode, 3) << left.out.toStdString();
    EXPECT_TRUE(left.out.contains("Track 2.flac: extracted, damaged at 00:00.50")) << left.out.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("left/Track 2.damaged.flac")));
    EXPECT_EQ(lossy.exitCode, 3) << lossy.out.toStdString();
    EXPECT_TRUE(readFile(dir.filePath("lossy/Rip.log")).contains("CTDB repair: the tracks are not in a lossless format"));
}
