// The effects on synthetic signals: each effect is run through its analysis passes and output pass in
// memory, as a step runs it, and checked by a property of its output.
#include "components/transform/Dsp.h"
#include "components/transform/EffectTable.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace tonvera::transform;

namespace {

constexpr int Rate = 44100;

struct Collect : FrameSink {
    std::vector<float> frames;
    void write(const float* f, qint64 count) override { frames.insert(frames.end(), f, f + 2 * count); }
};

// Runs an effect over interleaved stereo frames in blocks of blockFrames, as a step does.
std::vector<float> run(const QString& name, const EffectSettings& settings, const std::vector<float>& input,
                       qint64 blockFrames = 1000)
{
    const EffectInfo* info = findEffect(name);
    EXPECT_NE(info, nullptr) << qPrintable(name);
    if (!info)
        return {};
    const qint64 length = qint64(input.size() / 2);
    std::unique_ptr<Effect> effect = info->make(settings, {Rate, length});
    for (int pass = 0; pass < effect->analysisPasses(); ++pass)
        for (qint64 p = 0; p < length; p += blockFrames)
            effect->analyse(pass, input.data() + 2 * p, std::min(blockFrames, length - p));
    Collect out;
    std::vector<float> block, mirror;
    for (qint64 p = 0; p < length; p += blockFrames) {
        const qint64 n = std::min(blockFrames, length - p);
        block.assign(input.begin() + 2 * p, input.begin() + 2 * (p + n));
        mirror.resize(size_t(2 * n));
        for (qint64 i = 0; i < n; ++i) {
            mirror[size_t(2 * i)] = input[size_t(2 * (length - 1 - p - i))];
            mirror[size_t(2 * i + 1)] = input[size_t(2 * (length - 1 - p - i) + 1)];
        }
        Block b{block.data(), n, p, effect->wantsMirror() ? mirror.data() : nullptr};
        effect->process(b, out);
    }
    effect->finish(out);
    return out.frames;
}

EffectSettings with(const QString& name, std::initializer_list<std::pair<const char*, double>> values)
{
    const EffectInfo* info = findEffect(name);
    EffectSettings s = info->defaults();
    for (const auto& [key, v] : values)
        s.values[info->paramIndex(key)] = v;
    return s;
}

std::vector<float> tone(double hz, double seconds, double amplitude = 0.5, double rightHz = 0)
{
    std::vector<float> f(size_t(seconds * Rate) * 2);
    for (size_t i = 0; i < f.size() / 2; ++i) {
        f[2 * i] = float(amplitude * std::sin(2 * Pi * hz * double(i) / Rate));
        f[2 * i + 1] = float(amplitude * std::sin(2 * Pi * (rightHz > 0 ? rightHz : hz) * double(i) / Rate));
    }
    return f;
}

// RMS level in dB of one channel over the frames from `from` on (skipping a filter's settling).
double levelDb(const std::vector<float>& f, int channel = 0, size_t from = Rate / 4)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < f.size() / 2; ++i, ++n)
        sum += double(f[2 * i + channel]) * f[2 * i + channel];
    return 10 * std::log10(sum / double(std::max<size_t>(n, 1)) + 1e-30);
}

float peak(const std::vector<float>& f, int channel)
{
    float p = 0;
    for (size_t i = 0; i < f.size() / 2; ++i)
        p = std::max(p, std::abs(f[2 * i + channel]));
    return p;
}

} // namespace

TEST(Effects, TableHasEveryStepWithSaneParameters)
{
    for (const char* name : {"Invert", "Reverse", "Silence", "Amplify", "Normalize", "Fade", "Vibrato", "Compressor",
                             "Expander", "Delay", "Phaser", "Flanger", "Reverb", "LowPass", "HighPass", "BandPass",
                             "Notch", "LowShelf", "HighShelf", "Equalizer", "Resample", "AddNoise", "MixArray",
                             "DeleteSilence", "Envelope", "MixStereoChannels", "Trim", "TrimLeft", "TrimRight", "FFTFilter"})
        EXPECT_NE(findEffect(QString(name).toUpper()), nullptr) << name;
    for (const EffectInfo& e : effectTable()) {
        for (const ParamInfo& p : e.params) {
            EXPECT_LE(p.minimum, p.defaultValue) << qPrintable(e.name + " " + p.key);
            EXPECT_LE(p.defaultValue, p.maximum) << qPrintable(e.name + " " + p.key);
            EXPECT_EQ(p.key, p.key.toLower());
        }
        // Every effect at its defaults keeps a quiet tone finite and runs in blocks.
        const std::vector<float> out = run(e.name, e.defaults(), tone(440, 0.5, 0.1));
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << qPrintable(e.name);
    }
}

// A pass filter attenuates a tone an octave beyond its corner by its slope (12 dB per octave per section,
// the Butterworth figure 10 log10(1 + 2^(4 n))), and passes one two octaves inside.
TEST(Effects, PassFiltersKeepTheirSlope)
{
    struct Case {
        const char* effect;
        double steep;
        double stopHz, passHz;
    } cases[] = {{"LowPass", 50, 2000, 250}, {"LowPass", 1, 2000, 250}, {"LowPass", 25, 2000, 250},
                 {"HighPass", 50, 500, 4000}, {"HighPass", 12, 500, 4000}};
    for (const Case& c : cases) {
        const int sections = sectionsForSteep(c.steep);
        const double promised = 10 * std::log10(1 + std::pow(2.0, 4 * sections));
        const EffectSettings s = with(c.effect, {{"freq", 1000}, {"steep", c.steep}});
        const std::vector<float> in = tone(c.stopHz, 1.0);
        const double drop = levelDb(in) - levelDb(run(c.effect, s, in));
        EXPECT_NEAR(drop, promised, 1.5) << c.effect << " steep " << c.steep;
        const std::vector<float> pass = tone(c.passHz, 1.0);
        EXPECT_NEAR(levelDb(run(c.effect, s, pass)), levelDb(pass), 0.2) << c.effect << " steep " << c.steep;
    }
}

TEST(Effects, BandFiltersAndShelves)
{
    const std::vector<float> at1k = tone(1000, 1.0), at8k = tone(8000, 1.0), at100 = tone(100, 1.0);
    // Band-pass: 0 dB at the centre, well down three octaves away; notch the other way round.
    const EffectSettings band = with("BandPass", {{"freq", 1000}, {"steep", 50}});
    EXPECT_NEAR(levelDb(run("BandPass", band, at1k)), levelDb(at1k), 0.1);
    EXPECT_LT(levelDb(run("BandPass", band, at8k)), levelDb(at8k) - 30);
    EXPECT_LT(levelDb(run("Notch", band, at1k)), levelDb(at1k) - 30);
    EXPECT_NEAR(levelDb(run("Notch", band, at8k)), levelDb(at8k), 0.1);
    // Shelves: the full gain far on their side, nothing far on the other.
    const EffectSettings shelf = with("LowShelf", {{"freq", 1000}, {"gain", -20}});
    EXPECT_NEAR(levelDb(run("LowShelf", shelf, at100)), levelDb(at100) - 20, 0.5);
    EXPECT_NEAR(levelDb(run("LowShelf", shelf, at8k)), levelDb(at8k), 0.5);
    EXPECT_NEAR(levelDb(run("HighShelf", shelf, tone(12000, 1.0))), levelDb(tone(12000, 1.0)) - 20, 0.6);
    EXPECT_NEAR(levelDb(run("HighShelf", shelf, at100)), levelDb(at100), 0.5);
}

TEST(Effects, EachEqualizerBandRaisesItsOwnCentreByItsGain)
{
    const EffectInfo* eq = findEffect("Equalizer");
    for (int band = 0; band < 12; ++band) {
        EffectSettings s = eq->defaults();
        s.values[band] = band % 2 ? 6 : -9;
        const std::vector<float> in = tone(EqualizerBandHz[band], 1.0, 0.2);
        EXPECT_NEAR(levelDb(run("Equalizer", s, in)) - levelDb(in), s.values[band], 0.3) << EqualizerBandHz[band] << " Hz";
    }
}

TEST(Effects, NormalizeReachesItsTargetPeakInEachChannel)
{
    for (double level : {100.0, 50.0, 5.0}) {
        const std::vector<float> out = run("Normalize", with("Normalize", {{"level", level}}), tone(440, 0.5, 0.3, 660));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(peak(out, ch) * 32768, level / 100 * 32767, 1.0) << level << " % channel " << ch;
    }
    // Silence stays silence.
    EXPECT_EQ(peak(run("Normalize", findEffect("Normalize")->defaults(), std::vector<float>(2000, 0.0f)), 0), 0.0f);
}

TEST(Effects, ReverseTwiceGivesTheInputBack)
{
    const std::vector<float> in = tone(440, 0.3, 0.4, 1000);
    const std::vector<float> once = run("Reverse", {}, in, 777);
    EXPECT_EQ(once[0], in[in.size() - 2]);
    EXPECT_EQ(run("Reverse", {}, once, 1000), in);
    // MixArray of the unchanged sound alone is the sound; of the reversed copy alone its reverse.
    EXPECT_EQ(run("MixArray", with("MixArray", {{"streight", 100}, {"reverse", 0}}), in), in);
    EXPECT_EQ(run("MixArray", with("MixArray", {{"streight", 0}, {"reverse", 100}}), in), once);
}

TEST(Effects, FadeEndsHaveTheirLevels)
{
    const std::vector<float> dc(20000, 0.5f);
    for (auto [left, right] : {std::pair{0.0, 100.0}, {100.0, 0.0}, {30.0, 70.0}}) {
        const std::vector<float> out = run("Fade", with("Fade", {{"left", left}, {"right", right}}), dc);
        EXPECT_NEAR(out[0], 0.5 * left / 100, 1e-6);
        EXPECT_NEAR(out[out.size() - 1], 0.5 * right / 100, 1e-6);
        EXPECT_NEAR(out[out.size() / 2], 0.5 * (left + right) / 200, 1e-4);
    }
}

TEST(Effects, DeleteSilenceRemovesLongSilentStretchesAndKeepsTheRest)
{
    // 0.5 s of tone, a silent gap, 0.5 s of tone.
    const auto withGap = [](double gapSeconds) {
        std::vector<float> f = tone(440, 0.5);
        f.resize(f.size() + size_t(gapSeconds * Rate) * 2, 0.0f);
        const std::vector<float> t = tone(440, 0.5);
        f.insert(f.end(), t.begin(), t.end());
        return f;
    };
    const EffectSettings s = with("DeleteSilence", {{"level", -40}, {"time", 300}});
    const std::vector<float> longGap = withGap(0.6);
    const std::vector<float> out = run("DeleteSilence", s, longGap);
    // The tone's own zero crossings are far shorter than 300 ms: only the gap goes (and the near-silent
    // samples at its edges).
    EXPECT_NEAR(double(out.size() / 2), double(Rate), 10.0);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + Rate), std::vector<float>(longGap.begin(), longGap.begin() + Rate));
    const std::vector<float> shortGap = withGap(0.2);
    EXPECT_EQ(run("DeleteSilence", s, shortGap), shortGap);
}

TEST(Effects, TrimCutsTheQuietEndsWithFadedMargins)
{
    std::vector<float> f(size_t(Rate) * 2, 0.0f);               // 1 s of silence
    const std::vector<float> t = tone(440, 1.0);
    f.insert(f.end(), t.begin(), t.end());                       // 1 s of tone
    f.resize(f.size() + size_t(Rate) * 2, 0.0f);                 // 1 s of silence
    const EffectSettings s = with("Trim", {{"level", -40}, {"fade", 100}});
    EXPECT_NEAR(double(run("Trim", s, f).size() / 2), Rate * 1.2, 50);
    EXPECT_NEAR(double(run("TrimLeft", s, f).size() / 2), Rate * 2.1, 50);
    EXPECT_NEAR(double(run("TrimRight", s, f).size() / 2), Rate * 2.1, 50);
    EXPECT_TRUE(run("Trim", s, std::vector<float>(2000, 0.0f)).empty());
}

TEST(Effects, AmplifyInvertSilenceAndMixStereo)
{
    const std::vector<float> in = tone(440, 0.2, 0.25, 880);
    const std::vector<float> louder = run("Amplify", with("Amplify", {{"gain", 6}}), in);
    EXPECT_NEAR(peak(louder, 0) / peak(in, 0), dbToFactor(6), 1e-4);
    const std::vector<float> inverted = run("Invert", {}, in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(inverted[i], -in[i]);
    EXPECT_EQ(peak(run("Silence", {}, in), 0), 0.0f);
    const std::vector<float> mixed = run("MixStereoChannels", with("MixStereoChannels", {{"left", 50}, {"right", 50}}), in);
    for (size_t i = 0; i < in.size() / 2; ++i) {
        ASSERT_EQ(mixed[2 * i], mixed[2 * i + 1]);
        ASSERT_NEAR(mixed[2 * i], (in[2 * i] + in[2 * i + 1]) / 2, 1e-6);
    }
}

TEST(Effects, CompressorAndExpanderActAroundTheThreshold)
{
    const EffectSettings s = with("Compressor", {{"threshold", -20}, {"rate", 50}, {"rmstime", 10}});
    // A tone at about -9 dB RMS: 11 dB above the threshold, compressed 2:1 to about 5.5 dB above.
    const std::vector<float> loud = tone(440, 1.0, 0.5);
    EXPECT_NEAR(levelDb(run("Compressor", s, loud)), -20 + (levelDb(loud) + 20) / 2, 0.7);
    EXPECT_NEAR(levelDb(run("Expander", s, loud)), levelDb(loud), 0.1);
    // A tone 20 dB below the threshold: left alone by the compressor, pushed 10 dB lower by the expander.
    const std::vector<float> quiet = tone(440, 1.0, 0.5 * dbToFactor(-31));
    EXPECT_NEAR(levelDb(run("Compressor", s, quiet)), levelDb(quiet), 0.1);
    EXPECT_NEAR(levelDb(run("Expander", s, quiet)), levelDb(quiet) - 10, 0.7);
}

TEST(Effects, DelayEchoesAtItsTimeAndLevel)
{
    std::vector<float> click(size_t(Rate) * 2, 0.0f);
    click[0] = click[1] = 1.0f;
    const std::vector<float> out = run("Delay", with("Delay", {{"delay", 100}, {"depth", 50}, {"decay", 50}}), click);
    const size_t d = Rate / 10;
    EXPECT_NEAR(out[2 * d], 0.5, 1e-5);
    EXPECT_NEAR(out[4 * d], 0.25, 1e-5);
    EXPECT_NEAR(out[2 * d - 20], 0, 1e-6);
}

TEST(Effects, VibratoSwellsTheChannelsInOppositePhase)
{
    const std::vector<float> dc(size_t(Rate) * 2, 0.5f);
    const std::vector<float> out = run("Vibrato", with("Vibrato", {{"freq", 4}, {"depth", 50}}), dc);
    // A quarter period in: the left at its lowest (gain 1 - depth), the right at full volume.
    const size_t q = Rate / 16;
    EXPECT_NEAR(out[2 * q], 0.25, 1e-3);
    EXPECT_NEAR(out[2 * q + 1], 0.5, 1e-3);
}

TEST(Effects, ResampleAt120PercentPlaysFasterAndHigher)
{
    const std::vector<float> in = tone(1000, 1.2);
    const std::vector<float> out = run("Resample", with("Resample", {{"rate", 120}}), in);
    EXPECT_NEAR(double(out.size() / 2), double(in.size() / 2) / 1.2, 3.0);
    // Zero crossings per second of the left channel: twice the frequency.
    int crossings = 0;
    for (size_t i = Rate / 10; i + 1 < Rate * 9 / 10; ++i)
        crossings += (out[2 * i] < 0) != (out[2 * i + 2] < 0);
    EXPECT_NEAR(crossings / 0.8 / 2, 1200, 5);
}

TEST(Effects, FftFilterAppliesItsCurveAndKeepsTiming)
{
    EffectSettings s;
    s.curve = {{0, 0}, {1500, 0}, {2500, -30}, {22050, -30}};
    const std::vector<float> low = tone(500, 1.0), high = tone(6000, 1.0);
    const std::vector<float> outLow = run("FFTFilter", s, low, 3000);
    ASSERT_EQ(outLow.size(), low.size());
    EXPECT_NEAR(levelDb(outLow), levelDb(low), 0.1);
    EXPECT_NEAR(levelDb(run("FFTFilter", s, high, 3000)), levelDb(high) - 30, 0.5);
    // Linear phase with its delay taken out: the passed tone lines up with the input.
    for (size_t i = Rate / 2; i < Rate / 2 + 100; ++i)
        ASSERT_NEAR(outLow[2 * i], low[2 * i], 2e-3) << i;
    // A flat curve passes the sound unchanged.
    EXPECT_NEAR(levelDb(run("FFTFilter", findEffect("FFTFilter")->defaults(), high)), levelDb(high), 0.05);
}

TEST(Effects, AddNoiseAndEnvelope)
{
    const std::vector<float> silence(size_t(Rate) * 2, 0.0f);
    const std::vector<float> noise = run("AddNoise", with("AddNoise", {{"level", -20}}), silence);
    EXPECT_LE(peak(noise, 0), dbToFactor(-20) + 1e-6);
    EXPECT_GT(peak(noise, 0), dbToFactor(-20) * 0.9);
    const std::vector<float> dc(size_t(Rate) * 2, 0.5f);
    const std::vector<float> env = run("Envelope", {}, dc);
    EXPECT_NEAR(env[0], 0, 1e-6);
    EXPECT_NEAR(env[Rate], 0.5, 1e-3);   // the middle frame
}
