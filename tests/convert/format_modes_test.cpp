// The FLAC, Opus and M4A modes: the code rule of the mode table, every new source and target converted
// through the engine and checked by the reference tools, the qualities that reach the writers, and the
// classic modes' settings left as they were.
#include "convert/ConversionJob.h"
#include "convert/Modes.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <span>
#include <gtest/gtest.h>

using namespace testtools;
using namespace tonvera;
using namespace tonvera::convert;

namespace {

// Checks the mode table and the conversion engine. The first three tests walk FileModes, CdModes,
// SourceGroups and JobOrder. They check that each code is built from its row, resolves back to
// that row, and sits where the menus and the job order expect it. The last two tests convert clips
// made by makeClip and inspect the results with ffprobe, ffmpeg, sox, flac and opusinfo.
// convertWith looks a mode up, builds its pass setup from the qualities and calls convertFile with
// a Quiet observer that drops status and progress and never asks to stop, so each conversion runs
// to its end. decode32 turns any file into signed 32-bit little-endian samples, so outputs of
// different formats can be compared byte for byte.
struct Quiet : ConversionObserver {
    void status(const QString&) override {}
    void progress(double) override {}
    bool stopRequested() override { return false; }
};

// The code must name a file mode, because the result of fileMode is dereferenced without a check.
// Each call makes its own OutputNamer over out and passes the source's bare file name along with
// its full path.
FileOutcome convertWith(const QString& code, const QString& source, const QString& out,
                        const TargetQualities& qualities = {})
{
    const modes::FileMode& mode = *modes::fileMode(code);
    OutputNamer namer(out);
    Quiet quiet;
    return convertFile(mode, passSetup(mode, qualities), source, QFileInfo(source).fileName(), namer, quiet);
}

QString streamField(const QString& path, const QString& field)
{
    // Only the first audio stream is asked for, and nw=1:nk=1 drops the section wrapper and the
    // key, so a rate comes back as "48000\n" and trims to "48000".
    const ToolResult r = run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                         "stream=" + field, "-of", "default=nw=1:nk=1", path});
    return QString::fromUtf8(r.out).trimmed();
}

QByteArray decode32(const QString& path)
{
    // Writing s32le to standard output gives every format one sample layout, so a 24-bit FLAC and
    // a 24-bit WAV holding the same samples decode to equal bytes.
    return run("ffmpeg", {"-v", "error", "-i", path, "-f", "s32le", "-"}).out;
}

} // namespace

TEST(FormatModes, CodesNameTheirSourceBeforeTOAndTheClassicCodesStayAsTheyWere)
{
    struct Case {
        const char* code;
        const char* group;     // null: no source group
        const char* extension; // of the output, null for CD modes
    };
    // Codes with no file mode or group (the CD codes, FLACTOFLAC, TOWAV) carry null group and
    // extension, and a null char pointer becomes a null QString, which equals the QString() used
    // when the lookup fails.
    const Case cases[] = {
        {"MP3TOWAV", "MP3", ".wav"},  {"WAVTOOGG", "WAV", ".ogg"},  {"OGGTOWMA", "OGG", ".wma"},
        {"WMATOVOX", "WMA", ".vox"},  {"FLACTOMP3", "FLAC", ".mp3"}, {"OPUSTOWAV", "OPUS", ".wav"},
        {"M4ATOOGG", "M4A", ".ogg"},  {"WAVTOFLAC", "WAV", ".flac"}, {"OGGTOOPUS", "OGG", ".opus"},
        {"MP3TOM4A", "MP3", ".m4a"},  {"CDTOFLAC", nullptr, nullptr}, {"CDTOMP3", nullptr, nullptr},
        {"FLACTOFLAC", nullptr, nullptr}, {"TOWAV", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const modes::SourceGroup* group = modes::sourceGroup(QString::fromLatin1(c.code));
        EXPECT_EQ(group ? QString::fromLatin1(group->name) : QString(), QString::fromLatin1(c.group));
        const modes::FileMode* mode = modes::fileMode(QString::fromLatin1(c.code));
        EXPECT_EQ(mode ? modes::targetExtension(mode->target) : QString(), QString::fromLatin1(c.extension));
    }
    // Every CD code is recognised here, including the three new targets, even though none of them
    // resolves to a file mode.
    for (const char* cd : {"CDTOMP3", "CDTOWAV", "CDTOFLAC", "CDTOOPUS", "CDTOM4A"})
        EXPECT_TRUE(modes::isCdMode(QString::fromLatin1(cd))) << cd;

    // Every pair of two different groups is a mode but a classic group to a classic target it never had
    // (MP3 to MP3...), each code once, each group named by the code's text before "TO".
    QSet<QString> codes;
    // Besides uniqueness and the group prefix, the code must end with its target extension without
    // the dot and upper-cased, so ".flac" must end the code in "FLAC".
    for (const modes::FileMode& mode : modes::FileModes) {
        const QString code = QString::fromLatin1(mode.code);
        EXPECT_FALSE(codes.contains(code)) << mode.code;
        codes << code;
        const modes::SourceGroup* group = modes::sourceGroup(code);
        ASSERT_TRUE(group) << mode.code;
        EXPECT_TRUE(code.startsWith(QString::fromLatin1(group->name) + "TO")) << mode.code;
        EXPECT_TRUE(code.endsWith(modes::targetExtension(mode.target).mid(1).toUpper())) << mode.code;
    }
    // 49 is 16 classic pairs (four classic groups, each to the four other classic targets), plus
    // 12 from those groups to FLAC, OPUS and M4A, plus 21 from the three new groups to their seven
    // other formats.
    EXPECT_EQ(codes.size(), 49);
    // Each new format must convert to every other format and be reached from every other one
    // except VOX, which the loop never expects as a source.
    for (const char* fresh : {"FLAC", "OPUS", "M4A"})
        for (const char* other : {"MP3", "WAV", "WMA", "OGG", "VOX", "FLAC", "OPUS", "M4A"}) {
            if (qstrcmp(fresh, other) == 0)
                continue;
            EXPECT_TRUE(codes.contains(QString("%1TO%2").arg(fresh, other)));
            if (qstrcmp(other, "VOX") != 0) {
                EXPECT_TRUE(codes.contains(QString("%1TO%2").arg(other, fresh)));
            }
        }
    // The classic sixteen first, and a run compares them in their fixed order before the others.
    EXPECT_STREQ(modes::JobOrder[0], "MP3TOWAV");
    // JobOrder ends its classic run with WAVTOOGG at index 15 while the table holds OGGTOWMA
    // there, so the job order and the table order differ within the first sixteen.
    EXPECT_STREQ(modes::JobOrder[15], "WAVTOOGG");
    EXPECT_STREQ(modes::FileModes[15].code, "OGGTOWMA");
    // A set comparison ignores order and duplicates; it only proves JobOrder names the same codes
    // as the table, and the next test checks the sequence itself.
    EXPECT_EQ(QSet<QString>(codes), [] {
        QSet<QString> order;
        for (const char* c : modes::JobOrder)
            order << QString::fromLatin1(c);
        return order;
    }());
}

TEST(FormatModes, EveryCodeIsMadeOfItsRowAndLeadsBackToIt)
{
    QSet<QString> codes;
    QSet<QPair<QString, int>> pairs;
    for (const modes::FileMode& mode : modes::FileModes) {
        const QString code = QString::fromLatin1(mode.code);
        SCOPED_TRACE(mode.code);
        // The code is rebuilt from the row's group name, "TO" and the target's name from namesOf,
        // so a row whose code string disagrees with its fields fails here.
        EXPECT_EQ(code, QString::fromLatin1(mode.group->name) + "TO" + modes::namesOf(mode.target).name);
        // Pointer equality requires the lookup to return the table's own row, not an equal copy.
        EXPECT_EQ(modes::fileMode(code), &mode);
        EXPECT_EQ(modes::sourceGroup(code), mode.group);
        EXPECT_FALSE(modes::isCdMode(code));
        EXPECT_NE(mode.group->format, mode.target) << "a group is never converted to its own format";
        EXPECT_FALSE(codes.contains(code));
        codes << code;
        // Pairs of group name and target as an int catch two rows for the same conversion even
        // when their code strings differ.
        const QPair<QString, int> pair{QString::fromLatin1(mode.group->name), int(mode.target)};
        EXPECT_FALSE(pairs.contains(pair));
        pairs << pair;
    }
    // Seven groups, each to the seven formats other than its own.
    EXPECT_EQ(pairs.size(), int(modes::SourceGroups.size() * (modes::Formats.size() - 1)));
    // CD codes continue into the same set as the file codes, so a CD code may not collide with a
    // file code, and only cdMode may resolve it.
    for (const modes::CdMode& mode : modes::CdModes) {
        const QString code = QString::fromLatin1(mode.code);
        SCOPED_TRACE(mode.code);
        EXPECT_EQ(code, QString("CDTO") + modes::namesOf(mode.target).name);
        EXPECT_EQ(modes::cdMode(code), &mode);
        EXPECT_FALSE(modes::fileMode(code));
        EXPECT_FALSE(modes::sourceGroup(code));
        EXPECT_FALSE(codes.contains(code));
        codes << code;
    }
    EXPECT_STREQ(modes::CdToMp3, "CDTOMP3");
    EXPECT_STREQ(modes::CdToWav, "CDTOWAV");
    for (const modes::SourceGroup& group : modes::SourceGroups) {
        EXPECT_EQ(modes::sourceGroupByName(QString::fromLatin1(group.name)), &group);
        // STREQ compares the text, so the group's extension and the one namesOf gives for its
        // format may be separate strings as long as they read the same.
        EXPECT_STREQ(group.extension, modes::namesOf(group.format).extension);
    }
    // Only WAV's MP3, VOX and WMA modes set MP3 up for the pass, and MP3's and WAV's Ogg modes Ogg.
    QStringList mp3Setup, oggSetup;
    // The codes are gathered in table order, so the expected lists also fix their order, for
    // example WAVTOMP3 before WAVTOVOX before WAVTOWMA.
    for (const modes::FileMode& mode : modes::FileModes) {
        if (mode.setup == modes::PassSetup::Mp3)
            mp3Setup << mode.code;
        else if (mode.setup == modes::PassSetup::Ogg)
            oggSetup << mode.code;
    }
    EXPECT_EQ(mp3Setup, (QStringList{"WAVTOMP3", "WAVTOVOX", "WAVTOWMA"}));
    EXPECT_EQ(oggSetup, (QStringList{"MP3TOOGG", "WAVTOOGG"}));
}

TEST(FormatModes, TheMenuAndJobOrdersFollowTheTable)
{
    // The menus: the four format menus' entries first, menu by menu; then the other modes group by group,
    // each group to the formats in one order.
    const QStringList classic = {"MP3TOWAV", "MP3TOOGG", "MP3TOVOX", "MP3TOWMA", "WAVTOMP3", "WAVTOOGG",
                                 "WAVTOVOX", "WAVTOWMA", "WMATOMP3", "WMATOWAV", "WMATOOGG", "WMATOVOX",
                                 "OGGTOMP3", "OGGTOWAV", "OGGTOVOX", "OGGTOWMA"};
    QStringList menuOrder;
    // classicModes must yield the sixteen classic codes in menu order: MP3's four, then WAV's,
    // WMA's and OGG's.
    for (const modes::FileMode& mode : modes::classicModes())
        menuOrder << mode.code;
    EXPECT_EQ(menuOrder, classic);
    // The expected rest of the table walks groups in SourceGroups order and targets in this fixed
    // list. It skips a group's own format, which has no mode, and the classic codes already
    // listed.
    QStringList others;
    for (const modes::SourceGroup& group : modes::SourceGroups)
        for (const char* target : {"MP3", "WAV", "OGG", "VOX", "WMA", "FLAC", "OPUS", "M4A"}) {
            const QString code = QString::fromLatin1(group.name) + "TO" + target;
            if (modes::fileMode(code) && !classic.contains(code))
                others << code;
        }
    QStringList rest;
    // The rows after ClassicModeCount must follow exactly that group-by-group, target-by-target
    // order.
    for (const modes::FileMode& mode : std::span(modes::FileModes).subspan(modes::ClassicModeCount))
        rest << mode.code;
    EXPECT_EQ(rest, others);

    // A job compares the classic modes in their fixed order, then the others in the menus' order.
    const QStringList classicJobOrder = {"MP3TOWAV", "MP3TOWMA", "WMATOMP3", "WMATOOGG", "WMATOWAV", "WMATOVOX",
                                         "OGGTOMP3", "OGGTOWAV", "OGGTOWMA", "OGGTOVOX", "MP3TOVOX", "WAVTOMP3",
                                         "WAVTOWMA", "WAVTOVOX", "MP3TOOGG", "WAVTOOGG"};
    QStringList jobOrder;
    for (const char* code : modes::JobOrder)
        jobOrder << code;
    EXPECT_EQ(jobOrder, classicJobOrder + others);
    // Each row's jobPlace must index its own code in JobOrder; MP3TOWMA, for example, is second in
    // the classic job order, so its jobPlace is 1.
    for (const modes::FileMode& mode : modes::FileModes)
        EXPECT_EQ(modes::JobOrder[size_t(mode.jobPlace)], mode.code);
}

TEST(FormatModes, EveryNewSourceAndTargetIsConvertedAndCheckedByTheReferenceTools)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    // Tones at 1000 Hz lasting one second, which the checks below look for. The FLAC is stereo at
    // 96 kHz with 24 bits, to test rate limits and bit depth.
    const QString flac24 = makeClip(dir.path(), {"hires 24-bit.flac", 96000, 2, 1000, 1.0, {"-b", "24"}});
    const QString opus = makeClip(dir.path(), {"voice.opus", 44100, 1, 1000, 1.0});
    const QString aac = makeClip(dir.path(), {"shop.m4a", 44100, 2, 1000, 1.0});
    // The same M4A container holding ALAC instead of the default AAC, used for the
    // lossless-to-lossless checks.
    const QString alac = makeClip(dir.path(), {"lossless.m4a", 44100, 2, 1000, 1.0, {}, {}, "alac"});
    const QString mp3 = makeClip(dir.path(), {"song.mp3", 44100, 2, 1000, 1.0});
    // An 8-bit mono clip at 22050 Hz whose name has a space and a non-ASCII letter.
    const QString wav8 = makeClip(dir.path(), {"mono 8-bit é.wav", 22050, 1, 1000, 1.0, {"-b", "8"}});
    struct Case {
        const char* mode;
        QString source;
        QString codec;       // of the output, as ffprobe names it
        int rate;
        int channels;
    };
    // Expected rates: Opus outputs are always 48000 here, even from 44100 or 22050 sources, MP3
    // drops the 96 kHz source to 48000, and VOX is 8000 Hz mono.
    const Case cases[] = {
        {"FLACTOMP3", flac24, "mp3", 48000, 2},   // MP3 holds at most 48 kHz
        {"FLACTOWAV", flac24, "pcm_s24le", 96000, 2},
        {"FLACTOOPUS", flac24, "opus", 48000, 2},
        {"FLACTOM4A", flac24, "aac", 96000, 2},
        {"OPUSTOWAV", opus, "pcm_s16le", 48000, 1},
        {"OPUSTOFLAC", opus, "flac", 48000, 1},
        {"OPUSTOOGG", opus, "vorbis", 48000, 1},
        {"M4ATOOGG", aac, "vorbis", 44100, 2},
        {"M4ATOFLAC", alac, "flac", 44100, 2},
        {"M4ATOWMA", aac, "wmav2", 44100, 2},
        {"M4ATOVOX", aac, "adpcm_ima_oki", 8000, 1},
        {"MP3TOFLAC", mp3, "flac", 44100, 2},
        {"MP3TOM4A", mp3, "aac", 44100, 2},
        {"WAVTOOPUS", wav8, "opus", 48000, 1},
        {"WAVTOFLAC", wav8, "flac", 22050, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const FileOutcome outcome = convertWith(c.mode, c.source, out);
        ASSERT_EQ(outcome.status, FileOutcome::Converted) << outcome.reason.toStdString();
        const QString output = outcome.output;
        // Only the extension changes; the output keeps the source's complete base name.
        EXPECT_EQ(QFileInfo(output).completeBaseName(), QFileInfo(c.source).completeBaseName());
        // VOX output is headerless, so it is decoded by sox with its rate and channel count given;
        // one second at 8000 Hz should come to about 8000, within 40.
        if (c.codec == "adpcm_ima_oki") {
            EXPECT_NEAR(decodeWithSox(output, {"-t", "vox", "-r", "8000", "-c", "1"}).size(), 8000, 40);
            continue;
        }
        EXPECT_EQ(streamField(output, "codec_name"), c.codec);
        EXPECT_EQ(streamField(output, "sample_rate").toInt(), c.rate);
        EXPECT_EQ(streamField(output, "channels").toInt(), c.channels);
        const ProbeInfo info = probe(output);
        // A 60 ms allowance on the one-second length leaves room for the codecs' frame sizes.
        EXPECT_NEAR(info.durationSec, 1.0, 0.06);
        if (c.codec == "flac") {
            EXPECT_TRUE(runOk("flac", {"-t", "-s", output}));
        }
        if (c.codec == "opus") {
            EXPECT_TRUE(runOk("opusinfo", {output}));
        }
        // The rate read back from the output is passed to dominantFrequency, so the 1000 Hz tone
        // is found within 10 Hz whatever rate the target uses.
        const int rate = streamField(output, "sample_rate").toInt();
        EXPECT_NEAR(dominantFrequency(decodeWithFfmpeg(output), c.channels, rate), 1000, 10);
    }
    // Lossless from lossless: the samples of the source, 24 bits kept.
    const FileOutcome flacToWav = convertWith("FLACTOWAV", flac24, out);
    // Equal 32-bit decodes prove every sample survived, including all 24 bits; an output cut to 16
    // bits would differ.
    EXPECT_EQ(decode32(flacToWav.output), decode32(flac24));
    const FileOutcome alacToFlac = convertWith("M4ATOFLAC", alac, out);
    EXPECT_EQ(decode32(alacToFlac.output), decode32(alac));
}

TEST(FormatModes, ChosenQualitiesReachEveryTargetAndTheDefaultsKeepTheClassicSettings)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    // Two-second clips let a file's size in bytes times 8, divided by 2, stand for the average bit
    // rate in bit/s.
    const QString wav = makeClip(dir.path(), {"tone.wav", 44100, 2, 1000, 2.0});
    const QString hires = makeClip(dir.path(), {"hires.wav", 96000, 2, 1000, 0.5, {"-b", "24"}});
    const QString ogg = makeClip(dir.path(), {"tone.ogg", 44100, 2, 1000, 2.0});

    // Defaults: WAV to MP3 at 320 kbit/s, OGG to MP3 at the component's 128, FLAC at level 5, Opus 128,
    // AAC 192.
    EXPECT_EQ(probe(convertWith("WAVTOMP3", wav, out).output).bitRate, 320000);
    EXPECT_EQ(probe(convertWith("OGGTOMP3", ogg, out).output).bitRate, 128000);
    const QString aac = convertWith("WAVTOM4A", wav, out).output;
    EXPECT_EQ(streamField(aac, "codec_name"), "aac");
    EXPECT_NEAR(streamField(aac, "bit_rate").toDouble(), 192000, 192000 * 0.1);
    const QString opus = convertWith("WAVTOOPUS", wav, out).output;
    // For example, a 32000-byte Opus file gives 32000 × 8 / 2 = 128000 bit/s, the default, with
    // 15% allowed.
    const double opusDefault = QFileInfo(opus).size() * 8 / 2.0;
    EXPECT_NEAR(opusDefault, 128000, 128000 * 0.15);
    // Size of the 24-bit clip at the default FLAC level, compared below with level 0 on the same
    // source.
    const qint64 flac5 = QFileInfo(convertWith("WAVTOFLAC", hires, out).output).size();

    // Every quality is moved away from its default, so a writer that ignores its setting shows up
    // as the default value.
    TargetQualities chosen;
    chosen.mp3BitRate = 96;
    chosen.oggBitRate = 64;
    // The checks below expect WMA profile 10 to give 32 kbit/s at 22050 Hz.
    chosen.wmaProfile = 10;
    chosen.flacLevel = 0;
    chosen.opusBitRate = 32;
    chosen.aacBitRate = 96;
    EXPECT_EQ(probe(convertWith("WAVTOMP3", wav, out, chosen).output).bitRate, 96000);
    // OGG to MP3 keeps 128 by default, yet a chosen MP3 rate still reaches it.
    EXPECT_EQ(probe(convertWith("OGGTOMP3", ogg, out, chosen).output).bitRate, 96000);
    EXPECT_NEAR(probe(convertWith("WAVTOOGG", wav, out, chosen).output).bitRate, 64000, 64000 * 0.2);
    const QString wma = convertWith("WAVTOWMA", wav, out, chosen).output;
    EXPECT_EQ(probe(wma).bitRate, 32000);
    EXPECT_EQ(probe(wma).sampleRate, 22050);
    EXPECT_NEAR(streamField(convertWith("WAVTOM4A", wav, out, chosen).output, "bit_rate").toDouble(), 96000, 9600);
    EXPECT_NEAR(QFileInfo(convertWith("WAVTOOPUS", wav, out, chosen).output).size() * 8 / 2.0, 32000, 32000 * 0.2);
    const QString flac0 = convertWith("WAVTOFLAC", hires, out, chosen).output;
    EXPECT_GT(QFileInfo(flac0).size(), flac5) << "level 0 compresses less than level 5";
    // Level 0 changes only the size; the decoded samples must still equal the 24-bit source.
    EXPECT_EQ(decode32(flac0), decode32(hires));

    // With m4aLossless the M4A target writes ALAC instead of AAC, and the hires source's 24 bits
    // are kept.
    chosen.m4aLossless = true;
    const QString alac = convertWith("WAVTOM4A", hires, out, chosen).output;
    EXPECT_EQ(streamField(alac, "codec_name"), "alac");
    EXPECT_EQ(streamField(alac, "bits_per_raw_sample").toInt(), 24);
    EXPECT_EQ(decode32(alac), decode32(hires));
}
