// The loudness meter against libebur128 over rates, channel counts and block sizes, against the EBU
// Tech 3341 test signals (made here), and against ffmpeg's ebur128 filter on music-like files; album
// loudness over several streams.
#include "components/loudness/LoudnessMeter.h"
#include "support/Tools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace testtools;
using tonvera::loudness::limitVectorInstructions;
using tonvera::loudness::Meter;
using tonvera::loudness::VectorInstructions;

namespace {

// A stretch of sine on every channel: dbfs per channel (its peak against full scale), seconds long.
struct Segment {
    double seconds;
    std::vector<double> dbfs;
    double hz = 1000;
    double phaseDeg = 0;
};

// Feeds the segments, one after the other, as 16-bit samples at rate. The first fades in over 20 ms, as a
// signal out of silence does without a click (whose overshoot would be a true peak of its own).
void feed(Meter& meter, int rate, const std::vector<Segment>& segments)
{
    const double fadeFrames = 0.02 * rate;
    for (const Segment& s : segments) {
        const size_t channels = s.dbfs.size(), frames = size_t(std::lround(s.seconds * rate));
        std::vector<int16_t> samples(frames * channels);
        for (size_t f = 0; f < frames; ++f) {
            const double fade = &s == &segments.front() && f < fadeFrames ? 0.5 - 0.5 * std::cos(M_PI * f / fadeFrames) : 1.0;
            for (size_t c = 0; c < channels; ++c)
                samples[f * channels + c] = int16_t(std::lround(32767.0 * fade * std::pow(10.0, s.dbfs[c] / 20)
                                                                * std::sin(2 * M_PI * s.hz * double(f) / rate + s.phaseDeg * M_PI / 180)));
        }
        meter.add(samples.data(), frames);
    }
}

std::vector<double> stereo(double dbfs) { return {dbfs, dbfs}; }

// Music-like samples: per channel a chord whose level swells and falls every few seconds, with noise,
// a stretch of silence and a loud burst, so that both gates and the range have work to do.
std::vector<int16_t> musicLike(int rate, int channels, double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    const size_t frames = size_t(seconds * rate);
    std::vector<int16_t> samples(frames * size_t(channels));
    for (size_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        const double level = t > 6 && t < 9 ? 0.0 : t > 15 && t < 16 ? 1.0 : 0.1 + 0.4 * (1 + std::sin(2 * M_PI * t / 7));
        for (int c = 0; c < channels; ++c) {
            const double v = level * (0.3 * std::sin(2 * M_PI * (55.0 + 40 * c) * t) + 0.2 * std::sin(2 * M_PI * 660 * t)
                                      + 0.1 * std::sin(2 * M_PI * 5000 * t) + noise(random));
            samples[f * size_t(channels) + size_t(c)] = int16_t(std::clamp(std::lround(v * 32767), -32768L, 32767L));
        }
    }
    return samples;
}

} // namespace

TEST(Loudness, GivesLibebur128sValuesWhateverTheBlocks)
{
    struct Case {
        int rate, channels;
        size_t blockFrames;   // fed in blocks of this many frames
    };
    const Case cases[] = {{44100, 2, 4096}, {48000, 2, 1}, {44100, 1, 777}, {96000, 2, 10000},
                          {22050, 2, 100000}, {11025, 1, 333}, {48000, 4, 512}, {48000, 5, 512},
                          {48000, 6, 1024}, {48000, 8, 2048}};
    // Each build of the meter's loops: for the widest vectors first, then the narrower ones.
    const std::pair<VectorInstructions, const char*> builds[] = {
        {VectorInstructions::Avx512, "AVX-512"}, {VectorInstructions::Avx2, "AVX2"}, {VectorInstructions::Sse2, "SSE2"}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, blocks of "
                                 + std::to_string(c.blockFrames);
        const std::vector<int16_t> samples = musicLike(c.rate, c.channels, 25, unsigned(c.rate + c.channels));
        const size_t frames = samples.size() / size_t(c.channels);
        const auto feed = [&](const auto& add, size_t upTo) {
            for (size_t from = 0; from < upTo; from += c.blockFrames)
                add(samples.data() + from * size_t(c.channels), std::min(c.blockFrames, upTo - from));
        };

        // libebur128's values: of the whole, and of the whole with its first third as an album.
        ebur128_state* whole = ebur128_init(unsigned(c.channels), unsigned(c.rate), EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        ebur128_state* third = ebur128_init(unsigned(c.channels), unsigned(c.rate), EBUR128_MODE_I | EBUR128_MODE_LRA);
        ASSERT_TRUE(whole && third) << name;
        feed([&](const int16_t* at, size_t count) { ebur128_add_frames_short(whole, at, count); }, frames);
        feed([&](const int16_t* at, size_t count) { ebur128_add_frames_short(third, at, count); }, frames / 3);
        double integrated = 0, range = 0, truePeak = 0, albumIntegrated = 0, albumRange = 0;
        ebur128_loudness_global(whole, &integrated);
        ebur128_loudness_range(whole, &range);
        for (int channel = 0; channel < c.channels; ++channel) {
            double channelPeak = 0;
            ebur128_true_peak(whole, unsigned(channel), &channelPeak);
            truePeak = std::max(truePeak, channelPeak);
        }
        ebur128_state* album[] = {whole, third};
        ebur128_loudness_global_multiple(album, 2, &albumIntegrated);
        ebur128_loudness_range_multiple(album, 2, &albumRange);
        ebur128_destroy(&whole);
        ebur128_destroy(&third);

        for (const auto& [build, buildName] : builds) {
            limitVectorInstructions(build);
            const std::string where = std::string(buildName) + ", " + name;
            Meter ours(c.rate, c.channels), ourThird(c.rate, c.channels);
            ASSERT_TRUE(ours.isValid()) << where;
            feed([&](const int16_t* at, size_t count) { ours.add(at, count); }, frames);
            feed([&](const int16_t* at, size_t count) { ourThird.add(at, count); }, frames / 3);
            EXPECT_NEAR(ours.measurement().integrated, integrated, 0.001) << where;
            EXPECT_NEAR(ours.measurement().range, range, 0.001) << where;
            // libebur128 oversamples four times below 96 kHz, as the meter does always, and twice up to 192 kHz.
            if (c.rate < 96000)
                EXPECT_NEAR(ours.measurement().truePeakDb(), 20 * std::log10(truePeak), 0.001) << where;
            else
                EXPECT_GE(ours.measurement().truePeakDb(), 20 * std::log10(truePeak) - 0.001) << where;
            EXPECT_NEAR(Meter::together({&ours, &ourThird}).integrated, albumIntegrated, 0.001) << where;
            EXPECT_NEAR(Meter::together({&ours, &ourThird}).range, albumRange, 0.001) << where;
        }
        limitVectorInstructions(VectorInstructions::Avx512);
    }
}

TEST(Loudness, Tech3341MinimumRequirements)
{
    struct Case {
        const char* name;
        std::vector<Segment> signal;
        double integrated;
    };
    const Case cases[] = {
        {"1: -23 dBFS", {{20, stereo(-23)}}, -23},
        {"2: -33 dBFS", {{20, stereo(-33)}}, -33},
        {"3: -36/-23/-36", {{10, stereo(-36)}, {60, stereo(-23)}, {10, stereo(-36)}}, -23},
        {"4: -72/-36/-23/-36/-72", {{10, stereo(-72)}, {10, stereo(-36)}, {60, stereo(-23)}, {10, stereo(-36)}, {10, stereo(-72)}}, -23},
        {"5: -26/-20/-26", {{20, stereo(-26)}, {20.1, stereo(-20)}, {20, stereo(-26)}}, -23},
    };
    for (const Case& c : cases) {
        Meter meter(48000, int(c.signal.front().dbfs.size()));
        ASSERT_TRUE(meter.isValid());
        feed(meter, 48000, c.signal);
        EXPECT_NEAR(meter.measurement().integrated, c.integrated, 0.1) << c.name;
    }

    // Loudness range: 20 s at -20 and 20 s at -30 LUFS range over 10 LU (Tech 3342 case 1).
    Meter range(48000, 2);
    feed(range, 48000, {{20, stereo(-20)}, {20, stereo(-30)}});
    EXPECT_NEAR(range.measurement().range, 10, 1);

    // True peak: sines at -6 dBTP whose samples miss their crests (Tech 3341 cases 15 to 18: a quarter,
    // sixth and eighth of the rate, 0 to 67.5 degrees); -6 dBTP within +0.2 / -0.4 dB.
    const std::pair<double, double> peaks[] = {{12000, 0}, {12000, 45}, {8000, 60}, {6000, 67.5}};
    for (const auto& [hz, phase] : peaks) {
        Meter peak(48000, 2);
        feed(peak, 48000, {{2, stereo(-6), hz, phase}});
        EXPECT_GE(peak.measurement().truePeakDb(), -6.4) << hz << " Hz, " << phase << " degrees";
        EXPECT_LE(peak.measurement().truePeakDb(), -5.8) << hz << " Hz, " << phase << " degrees";
    }

    Meter silent(44100, 2);
    feed(silent, 44100, {{5, stereo(-200)}});
    EXPECT_FALSE(std::isfinite(silent.measurement().integrated)) << "silence has no loudness";
}

TEST(Loudness, AlbumLoudnessGatesAllBlocksTogether)
{
    Meter loud(44100, 2), quiet(44100, 2);
    feed(loud, 44100, {{10, stereo(-20)}});
    feed(quiet, 44100, {{10, stereo(-26)}});
    const auto album = Meter::together({&loud, &quiet});
    // The mean power of equal lengths at -20 and -26 LUFS.
    EXPECT_NEAR(album.integrated, 10 * std::log10((std::pow(10, -2.0) + std::pow(10, -2.6)) / 2), 0.1);
    EXPECT_NEAR(album.truePeakDb(), loud.measurement().truePeakDb(), 1e-9);
    EXPECT_NEAR(Meter::together({&quiet, nullptr}).integrated, quiet.measurement().integrated, 1e-9);
}

TEST(Loudness, AgreesWithFfmpegOnMusicLikeFiles)
{
    QTemporaryDir dir;
    // The range only where the sound does not die away: over a long decay ffmpeg's short-term windows
    // (which it starts before the first full 3 s) put many more quiet blocks into the range.
    struct Music {
        const char* name;
        QStringList synth;
        bool steady;
    };
    const Music pieces[] = {
        {"chords.wav", {"synth", "12", "pluck", "C3", "pluck", "E4", "pluck", "G4", "tremolo", "3", "60", "vol", "0.8"}, false},
        {"noise.flac", {"synth", "15", "pinknoise", "tremolo", "0.3", "90", "vol", "0.5"}, true},
        {"swell.mp3", {"synth", "10", "sine", "220-880", "sine", "330", "fade", "q", "4", "10", "3"}, true},
    };
    for (const Music& m : pieces) {
        const QString path = dir.filePath(m.name);
        // Repeatable noise (-R): the true peaks of the two meters differ by more than the tolerance on the
        // rare noise whose peaks lie between samples at their highest (a four times oversampled peak may
        // read up to 0.7 dB low, and ffmpeg interpolates with another filter).
        ASSERT_TRUE(runOk("sox", QStringList{"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", path} + m.synth));
        const ToolResult ours = run(tonveraCliPath(), {"loudness", "--json", path});
        ASSERT_EQ(ours.exitCode, 0) << ours.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(ours.out).array().at(0).toObject();
        const ToolResult ff = run("ffmpeg", {"-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"});
        const QString summary = QString::fromUtf8(ff.err).section("Summary:", 1);
        const auto value = [&](const char* label) {
            const QRegularExpressionMatch match = QRegularExpression(QString(label) + R"(:\s+(-?[0-9.]+))").match(summary);
            EXPECT_TRUE(match.hasMatch()) << label << summary.toStdString();
            return match.captured(1).toDouble();
        };
        EXPECT_NEAR(o["integrated"].toDouble(), value("I"), 0.1) << m.name;
        if (m.steady) {
            EXPECT_NEAR(o["range"].toDouble(), value("LRA"), 0.3) << m.name;
        }
        EXPECT_NEAR(o["truePeak"].toDouble(), value("Peak"), 0.3) << m.name;
    }
}
