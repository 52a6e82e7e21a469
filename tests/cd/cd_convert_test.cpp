#include "RipTestSupport.h"

#include "cd/CdConvert.h"
#include "components/lame/Mp3Encoder.h"
#include "support/Tools.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace tonvera::cd;
using tonvera::settings::EncoderValues;
using testtools::FrameContent;

namespace {

// Encodes 20 MPEG frames of silence with config and returns the bytes.
std::vector<uint8_t> encodeSilence(const tonvera::lame::Mp3EncoderConfig& config)
{
    tonvera::lame::Mp3Encoder encoder;
    std::vector<uint8_t> mp3;
    EXPECT_EQ(encoder.start(config), tonvera::lame::EncoderError::None);
    const std::vector<int16_t> silence(1152 * 2 * 20, 0);
    EXPECT_EQ(encoder.encode(silence.data(), 1152 * 20, mp3), tonvera::lame::EncoderError::None);
    EXPECT_EQ(encoder.finish(mp3), tonvera::lame::EncoderError::None);
    return mp3;
}

} // namespace

TEST(EncoderConfig, TheOptionsWindowValuesReachTheConfiguration)
{
    using tonvera::lame::Preset;
    const tonvera::lame::Mp3EncoderConfig start = buildEncoderConfig(EncoderValues::startValues());
    EXPECT_EQ(start.inputRate, 44100);
    EXPECT_EQ(start.channels, 2);
    EXPECT_EQ(start.mode, tonvera::lame::ChannelMode::JointStereo);
    EXPECT_TRUE(start.mpeg1);
    EXPECT_EQ(start.bitrateKbps, 160);
    EXPECT_EQ(start.preset, Preset::Normal);
    EXPECT_FALSE(start.privateBit || start.crc || start.copyright || start.original);

    EncoderValues flags;   // as after the options window's Close: no entry, the design text
    flags.bitrateText = "cmbBitrate";
    flags.copyright = flags.original = flags.private_ = true;
    const tonvera::lame::Mp3EncoderConfig c = buildEncoderConfig(flags);
    EXPECT_TRUE(c.privateBit && c.copyright && c.original);
    EXPECT_FALSE(c.crc);
    EXPECT_EQ(c.preset, Preset::Normal);
    EXPECT_EQ(c.bitrateKbps, 0);

    const Preset presets[] = {Preset::Low, Preset::Normal, Preset::High, Preset::Voice, Preset::Phone,
                              Preset::Radio, Preset::Tape, Preset::HiFi, Preset::Cd, Preset::Studio};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(presetForQuality(i), presets[i]) << i;
    EXPECT_EQ(presetForQuality(-1), Preset::Normal);
}

TEST(EncoderConfig, BitrateTextReachesTheConfiguration)
{
    const std::pair<const char*, int> cases[] = {
        {"160", 160}, {"128kbps", 128}, {"  96 k", 96}, {"cmbBitrate", 0}, {"", 0}, {"k128", 0},
        {"128.5", 128}, {"129.5", 130}, {"127.7", 128}, {"-5", -5}, {"99999999999", 0},
    };
    for (const auto& [text, value] : cases) {
        EncoderValues values = EncoderValues::startValues();
        values.bitrateText = text;
        EXPECT_EQ(buildEncoderConfig(values).bitrateKbps, value) << text;
    }
}

TEST(EncoderConfig, ErrorTexts)
{
    using tonvera::lame::EncoderError;
    const std::pair<EncoderError, const char*> texts[] = {
        {EncoderError::None, "No Error"}, {EncoderError::InvalidFormat, "Invalid format"},
        {EncoderError::InvalidFormatParameters, "Invalid format parameters"}, {EncoderError::NoMoreHandles, "No more handles"},
        {EncoderError::InvalidHandle, "Invalid handle"}, {EncoderError::BufferTooSmall, "Buffer too small"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(tonvera::lame::errorText(code), text);
}

// The four flags reach every frame header; the bit rate and mode are constant.
TEST(EncoderConfig, HeaderFlagsInTheEncodedFrames)
{
    const std::pair<const char*, std::function<void(EncoderValues&)>> cases[] = {
        {"none", [](EncoderValues&) {}},
        {"all", [](EncoderValues& o) { o.crc = o.copyright = o.original = o.private_ = true; }},
    };
    for (const auto& [name, set] : cases) {
        EncoderValues options = EncoderValues::startValues();
        options.bitrateText = "128";
        set(options);
        const std::vector<uint8_t> mp3 = encodeSilence(buildEncoderConfig(options));
        ASSERT_GE(mp3.size(), 4u);
        const bool all = options.crc;
        EXPECT_EQ(mp3[0], 0xFF) << name;
        EXPECT_EQ(mp3[1], all ? 0xFA : 0xFB) << name;   // MPEG-1 layer III, protection bit 0 = CRC
        EXPECT_EQ(mp3[2] >> 4, 9) << name;               // 128 kbit/s
        EXPECT_EQ((mp3[2] >> 2) & 3, 0) << name;         // 44100 Hz
        EXPECT_EQ(mp3[2] & 1, all ? 1 : 0) << name;      // private
        EXPECT_EQ(mp3[3] >> 6, 1) << name;               // joint stereo
        EXPECT_EQ((mp3[3] >> 3) & 1, all ? 1 : 0) << name;   // copyright
        EXPECT_EQ((mp3[3] >> 2) & 1, all ? 1 : 0) << name;   // original
    }
}

TEST(EncoderConfig, StreamRejectsWhatItDoesNotEncode)
{
    using tonvera::lame::EncoderError;
    using tonvera::lame::Mp3EncoderConfig;
    const std::pair<std::function<void(Mp3EncoderConfig&)>, EncoderError> cases[] = {
        {[](Mp3EncoderConfig& c) { c.bitrateKbps = 150; }, EncoderError::InvalidFormatParameters},
        {[](Mp3EncoderConfig& c) { c.bitrateKbps = -5; }, EncoderError::InvalidFormatParameters},
        {[](Mp3EncoderConfig& c) { c.inputRate = 12345; }, EncoderError::InvalidFormatParameters},
        {[](Mp3EncoderConfig& c) { c.channels = 3; }, EncoderError::InvalidFormatParameters},
        {[](Mp3EncoderConfig& c) { c.bitrateKbps = 0; }, EncoderError::None},   // the encoder's own default
    };
    for (const auto& [change, expected] : cases) {
        Mp3EncoderConfig config = buildEncoderConfig(EncoderValues::startValues());
        change(config);
        tonvera::lame::Mp3Encoder encoder;
        EXPECT_EQ(encoder.start(config), expected);
        EXPECT_EQ(encoder.isStarted(), expected == EncoderError::None);
    }
    tonvera::lame::Mp3Encoder notStarted;
    std::vector<uint8_t> out;
    const int16_t in[2] = {};
    EXPECT_EQ(notStarted.encode(in, 1, out), EncoderError::InvalidHandle);
}

TEST(CdConvertNames, TrackFilePathStaysInTheFolder)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/music/out", "Track 1", "/music/out/Track 1.mp3"},
        {"/music/out/", "My Song", "/music/out/My Song.mp3"},
        {"/", "Track 1", "/Track 1.mp3"},
        {"/music", "../../etc/passwd", "/music/___.._etc_passwd.mp3"},
        {"/music", "..", "/music/__.mp3"},
        {"/music", "a\\b", "/music/a_b.mp3"},
        {"/music", "v1.2", "/music/v1.2.mp3"},
    };
    for (const auto& [folder, name, path] : cases)
        EXPECT_EQ(trackFilePath(folder, name, ".mp3"), path) << name;
}

class CdRun : public DiscFixture {
protected:
    static QStringList texts(const CdRunReport& report)
    {
        QStringList list;
        for (const RipMessage& m : report.messages)
            list << m.text;
        return list;
    }
    static QStringList files(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    RunContext context;
};

TEST_F(CdRun, CheckedRowsBecomeFilesFromTheirTocEntries)
{
    openDisc({30, 40, 50, 60}, FrameContent::Counter);
    const QString out = path("out");   // created by the run
    CdRipRequest wav = request(4, {1, 3}, false, out);
    wav.rows[2].text = "My Song";
    const CdRunReport report = startCdConvert(wav, context);
    EXPECT_EQ(report.complete, 2);
    EXPECT_EQ(report.failed, 0);
    EXPECT_FALSE(report.stopped);
    EXPECT_TRUE(report.unfinished.isEmpty());
    EXPECT_EQ(report.outputs, QStringList({out + "/Track 1.wav", out + "/My Song.wav"}));
    EXPECT_EQ(files(out), QStringList({"My Song.wav", "Track 1.wav"}));
    EXPECT_TRUE(testtools::wavData(testtools::readFile(out + "/Track 1.wav")) == testtools::counterFrames(0, 30));
    EXPECT_TRUE(testtools::wavData(testtools::readFile(out + "/My Song.wav")) == testtools::counterFrames(70, 50));   // entries 3 and 4
    const tonvera::JobProgress progress = context.snapshot();
    EXPECT_EQ(progress.fraction, 1.0);   // by frames over the checked tracks
    EXPECT_TRUE(progress.items.isEmpty());
    EXPECT_EQ(progress.itemsDone, 2);
}

TEST_F(CdRun, LastTrackEndsAtTheLeadOutAndMp3FollowsTheFlag)
{
    openDisc({30, 45}, FrameContent::Tones);
    const CdRunReport report = startCdConvert(request(2, {2}, true, dir.path()), context);
    EXPECT_EQ(report.complete, 1);
    EXPECT_NEAR(testtools::probe(path("Track 2.mp3")).durationSec, 0.6, 0.06);
}

// Reading goes on with the next tracks while the ones read are encoded, with one to three encoders at
// once: every track comes out whole, with its own tone and its tag, under its own name.
TEST_F(CdRun, Mp3TracksEncodedWhileTheNextAreReadComeOutWholeAndInPlace)
{
    const std::vector<uint32_t> lengths = {900, 75, 600, 150, 450};
    openDisc(lengths, FrameContent::Tones);
    for (const int encoders : {1, 2, 3}) {
        const QString out = path(QStringLiteral("enc%1").arg(encoders));
        CdRipRequest mp3 = request(5, {1, 2, 3, 4, 5}, true, out);
        mp3.encoders = encoders;
        RunContext run;
        const CdRunReport report = startCdConvert(mp3, run);
        EXPECT_EQ(report.complete, 5) << encoders;
        EXPECT_TRUE(report.messages.isEmpty()) << texts(report).join('\n').toStdString();
        ASSERT_EQ(report.outputs.size(), 5);
        for (int t = 1; t <= 5; ++t) {
            const QString file = out + QStringLiteral("/Track %1.mp3").arg(t);
            EXPECT_EQ(report.outputs[t - 1], file);
            const testtools::ProbeInfo info = testtools::probe(file);
            EXPECT_EQ(info.codec, "mp3") << file.toStdString();
            EXPECT_NEAR(info.durationSec, lengths[size_t(t - 1)] / 75.0, 0.06) << file.toStdString();
            EXPECT_NEAR(testtools::dominantFrequency(testtools::decodeWithFfmpeg(file), 2, 44100), testtools::toneHz(t), 10)
                << file.toStdString();
        }
        EXPECT_EQ(files(out).size(), 5) << "nothing temporary is left";
        EXPECT_EQ(run.snapshot().fraction, 1.0);
    }
}

// A stop during the second of four checked tracks: the first is whole, the second ends after the block in
// hand and is kept, finished, as "Track 2 (incomplete)" (never under its final name) and named as the
// report's unfinished file; the third and fourth are listed as not started.
TEST_F(CdRun, AStopDuringTheSecondOfFourTracksEndsTheRunAndNamesTheUnfinishedFile)
{
    openDisc({30, 600, 30, 30}, FrameContent::Tones);
    for (const bool mp3 : {false, true}) {
        const QString out = path(mp3 ? "mp3" : "wav");
        const QString extension = mp3 ? ".mp3" : ".wav";
        RunContext stopping;
        stopping.stopWhen = readingRow(1);
        const CdRunReport report = startCdConvert(request(4, {1, 2, 3, 4}, mp3, out), stopping);
        EXPECT_TRUE(report.stopped);
        EXPECT_EQ(report.complete, 1);
        EXPECT_EQ(report.failed, 1);
        const QString cut = out + "/Track 2 (incomplete)" + extension;
        EXPECT_EQ(report.unfinished, cut);
        EXPECT_EQ(report.outputs, QStringList({out + "/Track 1" + extension, cut}));
        ASSERT_EQ(report.tracks.size(), 4);
        EXPECT_EQ(report.tracks[1].result, RipResult::Stopped);
        EXPECT_EQ(report.tracks[1].shownPath, out + "/Track 2" + extension);
        for (int t : {2, 3}) {
            EXPECT_EQ(report.tracks[t].result, RipResult::NotStarted) << t;
            EXPECT_EQ(report.tracks[t].shownPath, out + QStringLiteral("/Track %1").arg(t + 1) + extension);
            EXPECT_TRUE(report.tracks[t].output.isEmpty());
        }
        EXPECT_EQ(files(out), QStringList({"Track 1" + extension, "Track 2 (incomplete)" + extension}));
        EXPECT_NEAR(testtools::probe(out + "/Track 1" + extension).durationSec, 0.4, 0.06);
        // The second holds its first block, as a complete file whose headers give its true length.
        EXPECT_EQ(testtools::decodeWithFfmpeg(cut).size(), 26 * 588 * 2) << mp3;
        if (!mp3) {
            EXPECT_EQ(testtools::wavData(testtools::readFile(cut)).size(), 26 * 2352);
        }
    }
}

// A stop before any audio of the track was copied (in a secure rip's test read) keeps nothing of it: no
// file of an empty stream passed off as the track.
TEST_F(CdRun, AStopBeforeTheCopyKeepsNothingOfTheTrack)
{
    openDisc({30, 600}, FrameContent::Tones);
    for (const bool mp3 : {false, true}) {
        const QString out = path(mp3 ? "mp3" : "wav");
        const QString extension = mp3 ? ".mp3" : ".wav";
        RunContext stopping;
        stopping.stopWhen = [](const tonvera::JobProgress& p) { return p.status == "track 2, test read"; };
        CdRipRequest secure = request(2, {1, 2}, mp3, out);
        secure.read.mode = ReadMode::Secure;
        const CdRunReport report = startCdConvert(secure, stopping);
        EXPECT_TRUE(report.stopped);
        EXPECT_TRUE(report.unfinished.isEmpty());
        ASSERT_EQ(report.tracks.size(), 2);
        EXPECT_EQ(report.tracks[1].result, RipResult::Stopped);
        EXPECT_TRUE(report.tracks[1].output.isEmpty());
        EXPECT_EQ(report.outputs, QStringList{out + "/Track 1" + extension});
        EXPECT_EQ(files(out), QStringList{"Track 1" + extension}) << mp3;
    }
}

// Ripped MP3 tracks carry LAME's Info tag (the Xing tag at a VBR quality): decoders trim the encoder's
// delay and padding and give exactly the CD track's samples, so tracks played one after another join
// without a gap.
TEST_F(CdRun, Mp3TracksDecodeToExactlyTheTrackLength)
{
    openDisc({100, 37}, FrameContent::Tones);
    for (const bool vbr : {false, true}) {
        const QString out = path(vbr ? "vbr" : "cbr");
        CdRipRequest mp3 = request(2, {1, 2}, true, out);
        if (vbr)
            mp3.qualities.mp3Vbr = 4;
        const CdRunReport report = startCdConvert(mp3, context);
        ASSERT_EQ(report.complete, 2);
        for (const auto& [name, frames] : {std::pair{"Track 1.mp3", 100}, std::pair{"Track 2.mp3", 37}}) {
            const QString file = out + "/" + name;
            EXPECT_EQ(testtools::decodeWithFfmpeg(file).size(), frames * 588 * 2) << name << vbr;
            const testtools::ToolResult mode = testtools::run("/usr/bin/python3", {"-c",
                "import sys; from mutagen.mp3 import MP3; print(MP3(sys.argv[1]).info.bitrate_mode)", file});
            EXPECT_EQ(mode.out.trimmed(), vbr ? "BitrateMode.VBR" : "BitrateMode.CBR") << mode.err.toStdString();
        }
    }
}

// Rows name the disc's tracks by their place in the list ("Track 1"...): on a disc whose first track is
// 3 they are still the disc's own names, and the CD-Text titles name and tag the tracks. A title given to
// a row (Rename) names the file in its file-name form and tags the track as given.
TEST_F(CdRun, TitlesComeFromTheDiscAlsoWhenItsFirstTrackIsNotOne)
{
    openDisc({30, 30, 30}, FrameContent::Tones);
    QByteArray sheet = testtools::readFile(cue);
    sheet.replace("TRACK 03 AUDIO\n", "TRACK 05 AUDIO\n    TITLE \"Song Five\"\n");
    sheet.replace("TRACK 02 AUDIO\n", "TRACK 04 AUDIO\n    TITLE \"Song Four\"\n");
    sheet.replace("TRACK 01 AUDIO\n", "TRACK 03 AUDIO\n    TITLE \"Song Three\"\n");
    ASSERT_TRUE(testtools::writeFile(cue, sheet));
    ASSERT_TRUE(drive.open(driveIndex));
    ASSERT_EQ(drive.tracks().front().number, 3);
    const QString out = path("out");
    CdRipRequest titled = request(3, {1, 2, 3}, false, out);
    titled.rows = trackRows(drive);
    for (TrackRow& row : titled.rows)
        row.checked = true;
    titled.rows[2].text = "AC_DC";
    titled.rows[2].title = "AC/DC";
    titled.nameTemplate = "%track% %title%";
    const CdRunReport report = startCdConvert(titled, context);
    ASSERT_EQ(report.complete, 3);
    EXPECT_EQ(files(out), QStringList({"03 Song Three.wav", "04 Song Four.wav", "05 AC_DC.wav"}));
    const auto title = [](const QString& file) {
        return QJsonDocument::fromJson(testtools::run("/usr/bin/python3",
                                                      {TONVERA_SOURCE_DIR "/tests/tags/mutagen_dump.py", file}).out)
            .object()["title"].toString();
    };
    EXPECT_EQ(title(out + "/03 Song Three.wav"), "Song Three");
    EXPECT_EQ(title(out + "/05 AC_DC.wav"), "AC/DC");
}

// What goes wrong is reported from the worker in the run's messages, in the order of the tracks, and
// the run goes on with the next track.
TEST_F(CdRun, ErrorsComeBackInTheReportAndTheRunGoesOn)
{
    // A disc whose second track is data.
    const QString bin = path("mixed.bin");
    ASSERT_TRUE(testtools::writeFile(bin, QByteArray(3 * 30 * 2352, '\0')));
    const QString mixed = path("mixed.cue");
    ASSERT_TRUE(testtools::writeFile(mixed, "FILE \"mixed.bin\" BINARY\n"
                                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:30\n"
                                            "  TRACK 03 AUDIO\n    INDEX 01 00:00:60\n"));
    driveIndex = testtools::useDiscImages({mixed});
    ASSERT_TRUE(drive.open(driveIndex)) << drive.errorString().toStdString();
    ASSERT_EQ(drive.tracks().size(), 3u);
    ASSERT_FALSE(drive.tracks()[1].isAudio);
    CdRipRequest run = request(4, {1, 2, 3, 4}, false, path("out"));
    CdRunReport report = startCdConvert(run, context);
    EXPECT_EQ(texts(report), QStringList({"Track 2 is a data track, not audio: it was not extracted.",
                                          "Track 4 is not on the disc."}));
    EXPECT_EQ(report.complete, 2);
    EXPECT_EQ(report.failed, 2);
    EXPECT_EQ(files(path("out")), QStringList({"Track 1.wav", "Track 3.wav"}));

    // The encoder refuses the bit rate: a critical error per track, and no file.
    run.mp3 = true;
    run.encoder.bitrateText = "150";
    run.outputFolder = path("refused");
    RunContext refusedRun;
    report = startCdConvert(run, refusedRun);
    EXPECT_EQ(texts(report), QStringList({"Invalid format parameters", "Track 2 is a data track, not audio: it was not extracted.",
                                          "Invalid format parameters", "Track 4 is not on the disc."}));
    EXPECT_EQ(report.messages[0].kind, MessageKind::Critical);
    EXPECT_EQ(report.messages[1].kind, MessageKind::Plain);
    EXPECT_TRUE(files(path("refused")).isEmpty());

    // A drive that cannot be opened: said once, every checked track failed.
    run.drive = {path("gone.cue"), "gone.cue", true};
    RunContext goneRun;
    report = startCdConvert(run, goneRun);
    EXPECT_EQ(report.messages.size(), 1);
    EXPECT_EQ(report.failed, 4);
}

TEST_F(CdRun, UnwritableOutputIsReportedPerTrackAndNothingIsClaimed)
{
    openDisc({30, 30}, FrameContent::Counter);
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder that cannot be made: said once, and the run does not start.
    const CdRunReport report = startCdConvert(request(2, {1, 2}, false, path("file")), context);
    EXPECT_EQ(report.complete, 0);
    EXPECT_EQ(report.failed, 2);
    ASSERT_EQ(report.messages.size(), 1);
    EXPECT_TRUE(report.messages.first().text.contains("cannot create folder")) << report.messages.first().text.toStdString();
    EXPECT_EQ(context.snapshot().fraction, 0.0);

    // The folder's own files keep their bytes: a taken name and a symbolic link are never written
    // through; the tracks take the next free names, and nothing temporary is left.
    ASSERT_TRUE(QDir().mkpath(path("out")));
    ASSERT_TRUE(testtools::writeFile(path("out/Track 1.wav"), "mine"));
    ASSERT_TRUE(testtools::writeFile(path("target"), "target"));
    ASSERT_TRUE(QFile::link(path("target"), path("out/Track 2.wav")));
    RunContext perTrack;
    const CdRunReport second = startCdConvert(request(2, {1, 2}, false, path("out")), perTrack);
    EXPECT_EQ(second.failed, 0);
    EXPECT_EQ(second.complete, 2);
    EXPECT_EQ(second.outputs, (QStringList{path("out/Track 1 (2).wav"), path("out/Track 2 (2).wav")}));
    EXPECT_EQ(testtools::readFile(path("out/Track 1.wav")), "mine");
    EXPECT_EQ(testtools::readFile(path("target")), "target");
    ASSERT_EQ(second.tracks.size(), 2);
    EXPECT_EQ(second.tracks[0].shownPath, path("out/Track 1.wav"));
    EXPECT_EQ(second.tracks[1].output, path("out/Track 2 (2).wav"));
    EXPECT_EQ(files(path("out")).size(), 4);
    EXPECT_EQ(testtools::wavData(testtools::readFile(path("out/Track 2 (2).wav"))), testtools::counterFrames(30, 30));

    RunContext noFolder;
    const CdRunReport none = startCdConvert(request(2, {1}, false, QString()), noFolder);
    EXPECT_EQ(none.failed, 1);
    EXPECT_EQ(none.messages.size(), 1);
}

// A track that cannot be written to the end (here a file size limit stands in for a full disk) leaves
// nothing: no part of it, and no empty files for the tracks after it.
TEST_F(CdRun, ATrackThatFailsLeavesNothing)
{
    openDisc({100, 100}, FrameContent::Counter);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG instead
    rlimit small = old;
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const bool mp3 : {false, true}) {
        const QString out = path(mp3 ? "mp3" : "wav");
        CdRipRequest full = request(2, {1, 2}, mp3, out);
        if (mp3)
            full.encoder = EncoderValues{9, "320", false, false, false, false};
        RunContext run;
        const CdRunReport report = startCdConvert(full, run);
        EXPECT_EQ(report.failed, mp3 ? 0 : 2) << mp3;
        if (!mp3) {
            EXPECT_TRUE(texts(report).value(0).contains("File too large")) << texts(report).value(0).toStdString();
        }
        for (const QString& name : files(out))
            EXPECT_TRUE(report.outputs.contains(out + "/" + name)) << "left behind: " << name.toStdString();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
}
