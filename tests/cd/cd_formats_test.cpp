// CD to FLAC, Opus and M4A: every track of a disc image written in the chosen format, lossless ones
// decoding to the exact samples of the track, lossy ones to its length, each with its tag; the command
// line's rip --format.
#include "RipTestSupport.h"
#include "support/Clips.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tonvera::cd;
using tonvera::modes::Target;

namespace {

// Adds one RunContext to the disc fixture; every startCdConvert call in a test body is handed this
// same context.
class CdFormats : public DiscFixture {
protected:
    RunContext context;
};

// Asks ffmpeg for raw signed 16-bit little-endian stereo on stdout, so each sample frame is 4
// bytes. No rate is forced, so the output keeps the stream's own rate.
QByteArray decode16(const QString& path)
{
    return testtools::run("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-"}).out;
}

QString streamField(const QString& path, const QString& field)
{
    // Reads only the first audio stream. The "nw=1:nk=1" writer prints the bare value with no
    // section wrapper or key; trimming drops the trailing newline, and a failed probe gives an
    // empty string.
    const testtools::ToolResult r = testtools::run("ffprobe", {"-v", "error", "-select_streams", "a:0",
                                                               "-show_entries", "stream=" + field, "-of",
                                                               "default=nw=1:nk=1", path});
    return QString::fromUtf8(r.out).trimmed();
}

} // namespace

TEST_F(CdFormats, EveryFormatHoldsTheTracksOfTheDisc)
{
    // Three tracks of 150, 77 and 301 frames with counter content, so counterFrames can rebuild
    // any track's exact bytes from its first frame and length.
    openDisc({150, 77, 301}, testtools::FrameContent::Counter);
    struct Case {
        Target format;
        bool alac;
        const char* extension;
        const char* codec;
        bool lossless;
    };
    // M4A appears twice: m4aLossless chooses ALAC (lossless, compared sample by sample) or AAC
    // (lossy, only its length checked).
    const Case cases[] = {
        {Target::Flac, false, ".flac", "flac", true},
        {Target::M4a, true, ".m4a", "alac", true},
        {Target::Opus, false, ".opus", "opus", false},
        {Target::M4a, false, ".m4a", "aac", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        // Naming the output directory after the codec keeps the two M4A cases from writing into
        // the same files.
        const QString out = path(c.codec);
        CdRipRequest rip = request(3, {1, 2, 3}, false, out);
        rip.format = c.format;
        rip.qualities.m4aLossless = c.alac;
        const CdRunReport report = startCdConvert(rip, context);
        ASSERT_EQ(report.complete, 3);
        EXPECT_EQ(report.failed, 0);
        // Each first frame is the running sum of the lengths before it: 0, 150, and 150 + 77 =
        // 227.
        const uint32_t firsts[] = {0, 150, 227}, lengths[] = {150, 77, 301};
        for (int t = 0; t < 3; ++t) {
            const QString file = QStringLiteral("%1/Track %2%3").arg(out).arg(t + 1).arg(c.extension);
            ASSERT_EQ(report.outputs.value(t), file);
            EXPECT_EQ(streamField(file, "codec_name"), c.codec);
            // A CD frame is 2352 bytes, which is 588 stereo 16-bit frames. Track 2 gives 77 * 588
            // = 45276.
            const qint64 frames = qint64(lengths[t]) * 588;
            if (c.lossless) {
                EXPECT_EQ(streamField(file, "sample_rate").toInt(), 44100);
                EXPECT_TRUE(decode16(file) == testtools::counterFrames(firsts[t], lengths[t]))
                    << "the decoded track differs from the disc's frames";
            } else {
                // Opus at 48 kHz; the AAC decoder keeps at most one frame of padding.
                const double rate = c.format == Target::Opus ? 48000 : 44100;
                // Dividing by 4 bytes per stereo frame turns the decoded byte count into sample
                // frames.
                const qint64 decoded = decode16(file).size() / 4;
                // For track 2, Opus expects 45276 * 48000 / 44100 = 49280 frames, accepted from
                // 49278 up to 49281. AAC expects 45276, accepted from 45274 up to 46299, allowing
                // up to 1023 frames of padding.
                EXPECT_GE(decoded, qint64(frames * rate / 44100) - 2);
                EXPECT_LT(decoded, qint64(frames * rate / 44100) + (c.format == Target::Opus ? 2 : 1024));
            }
            if (c.format == Target::Flac) {
                EXPECT_TRUE(testtools::runOk("flac", {"-t", "-s", file}));
            }
            if (c.format == Target::Opus) {
                EXPECT_TRUE(testtools::runOk("opusinfo", {file}));
            }
            // The tag as mutagen reads it: Vorbis comments keep the total apart, MP4 holds "n/total".
            const QJsonObject tags = QJsonDocument::fromJson(
                testtools::run("/usr/bin/python3", {TONVERA_SOURCE_DIR "/tests/tags/mutagen_dump.py", file}).out).object();
            // The MP4 track number and total share one field, e.g. "2/3" for the second of three
            // tracks.
            if (c.format == Target::M4a) {
                EXPECT_EQ(tags["track"].toString(), QStringLiteral("%1/3").arg(t + 1));
            } else {
                EXPECT_EQ(tags["track"].toString(), QString::number(t + 1));
                EXPECT_EQ(tags["tracktotal"].toString(), "3");
            }
        }
    }
}

TEST_F(CdFormats, TheCommandLineRipsToTheNewFormatsAndRefusesOthers)
{
    // Two tracks of 100 and 60 frames; tone content lets the ALAC result be checked by its
    // dominant frequency rather than by exact bytes.
    openDisc({100, 60}, testtools::FrameContent::Tones);
    const QString out = path("cli");
    const testtools::ToolResult flac = testtools::run(testtools::tonveraCliPath(),
        {"rip", "--image", cue, "--tracks", "2", "--format", "flac", "--flac-level", "8", "--out", out});
    EXPECT_EQ(flac.exitCode, 0) << flac.err.toStdString();
    EXPECT_TRUE(testtools::runOk("flac", {"-t", "-s", out + "/Track 2.flac"}));
    const testtools::ToolResult alac = testtools::run(testtools::tonveraCliPath(),
        {"rip", "--image", cue, "--tracks", "1", "--format", "m4a", "--m4a", "alac", "--out", out});
    EXPECT_EQ(alac.exitCode, 0) << alac.err.toStdString();
    EXPECT_EQ(streamField(out + "/Track 1.m4a", "codec_name"), "alac");
    // The ALAC file of track 1 must decode to track 1's tone within 10 Hz.
    EXPECT_NEAR(testtools::dominantFrequency(testtools::decodeWithFfmpeg(out + "/Track 1.m4a"), 2, 44100),
                testtools::toneHz(1), 10);
    // No --tracks option is given here, so the check on "Track 2.opus" covers a rip of the whole
    // disc into the same directory.
    const testtools::ToolResult opus = testtools::run(testtools::tonveraCliPath(),
        {"rip", "--image", cue, "--format", "opus", "--opus-bitrate", "64", "--out", out});
    EXPECT_EQ(opus.exitCode, 0) << opus.err.toStdString();
    EXPECT_TRUE(testtools::runOk("opusinfo", {out + "/Track 2.opus"}));
    // MP3 at a VBR quality gets the Xing tag of a VBR stream (read by mutagen) and the track's length.
    const testtools::ToolResult vbr = testtools::run(testtools::tonveraCliPath(),
        {"rip", "--image", cue, "--tracks", "1", "--format", "mp3", "--mp3-vbr", "4", "--out", out + "/vbr"});
    EXPECT_EQ(vbr.exitCode, 0) << vbr.err.toStdString();
    const testtools::ToolResult mode = testtools::run("/usr/bin/python3", {"-c",
        "import sys; from mutagen.mp3 import MP3; print(MP3(sys.argv[1]).info.bitrate_mode)", out + "/vbr/Track 1.mp3"});
    EXPECT_EQ(mode.out.trimmed(), "BitrateMode.VBR") << mode.err.toStdString();
    // The MP3 must decode to exactly the track's length: 100 frames of 588 stereo frames, two
    // channels each, is 117600 values.
    EXPECT_EQ(testtools::decodeWithFfmpeg(out + "/vbr/Track 1.mp3").size(), 100 * 588 * 2);

    // Each list is added to an otherwise valid rip command: an unknown format, an upper-case
    // format name, and out-of-range or wrong option values.
    for (const QStringList& bad : {QStringList{"--format", "ape"}, QStringList{"--format", "FLAC"},
                                   QStringList{"--flac-level", "9"}, QStringList{"--m4a", "mp3"},
                                   QStringList{"--opus-bitrate", "300"}, QStringList{"--mp3-vbr", "10"}}) {
        const testtools::ToolResult r = testtools::run(testtools::tonveraCliPath(),
                                                       QStringList{"rip", "--image", cue} + bad + QStringList{"--out", out});
        // Only a nonzero exit code is required; the message is not checked.
        EXPECT_NE(r.exitCode, 0) << bad.join(' ').toStdString();
    }
}
