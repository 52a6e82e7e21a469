// Small DSP kernels shared by the effects: gains, biquad sections (the "Audio EQ Cookbook" formulas by
// Robert Bristow-Johnson), a fractional delay line, and the base of effects that work in place.
// Blocks are interleaved stereo floats (see Effect.h); every kernel keeps one state per channel.
#pragma once
#include "components/transform/Effect.h"
#include "components/transform/EffectTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonvera::transform {

constexpr double Pi = 3.14159265358979323846;

// Amplitude factor of a gain in dB: 10^(dB / 20).
inline double dbToFactor(double db) { return std::pow(10.0, db / 20.0); }
// Gain in dB of an amplitude factor; -infinity for 0.
inline double factorToDb(double factor) { return 20.0 * std::log10(factor); }

// A frequency in Hz kept strictly inside (0, Nyquist) for a filter design at rate.
double clampToNyquist(double hz, int rate);

// An effect that changes every block in place and keeps its length: apply() then hands the block on.
class InPlaceEffect : public Effect {
public:
    void process(Block& block, FrameSink& out) override
    {
        apply(block);
        out.write(block.frames, block.count);
    }

protected:
    virtual void apply(Block& block) = 0;
};

// One second-order section, normalised so that a0 = 1.
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // Cookbook designs at rate (frames per second); frequencies in Hz, gains in dB.
    static BiquadCoefficients lowPass(int rate, double hz, double q);
    static BiquadCoefficients highPass(int rate, double hz, double q);
    static BiquadCoefficients bandPass(int rate, double hz, double q);    // 0 dB at the centre
    static BiquadCoefficients notch(int rate, double hz, double q);
    static BiquadCoefficients peaking(int rate, double hz, double q, double gainDb);
    static BiquadCoefficients lowShelf(int rate, double hz, double gainDb, double slope);
    static BiquadCoefficients highShelf(int rate, double hz, double gainDb, double slope);
};

// The Q of each second-order section of a Butterworth filter of 2 * sections poles.
std::vector<double> butterworthQs(int sections);

// Steepness of the pass filters (1 to 100) as second-order sections: 12.5 of it for each section,
// so the slope beyond the corner is 12 dB per octave per section (Steep 50: 4 sections, 48 dB/octave).
inline int sectionsForSteep(double steep) { return std::clamp(int(std::ceil(steep / 12.5)), 1, 8); }
// Steepness of the band filters as Q: a tenth of it, at least 0.1 (Steep 50: Q 5).
inline double qForSteep(double steep) { return std::max(0.1, steep / 10); }

// A cascade of biquad sections applied to both channels (transposed direct form II, double state).
class BiquadCascade {
public:
    void add(const BiquadCoefficients& c) { m_sections.push_back({c, {}}); }
    bool empty() const { return m_sections.empty(); }
    void run(float* frames, qint64 count);

private:
    struct Section {
        BiquadCoefficients c;
        double z[2][2] = {};   // [channel][state]
    };
    std::vector<Section> m_sections;
};

// An effect made of one biquad cascade.
class FilterEffect : public InPlaceEffect {
public:
    explicit FilterEffect(BiquadCascade cascade) : m_cascade(std::move(cascade)) {}

protected:
    void apply(Block& block) override { m_cascade.run(block.frames, block.count); }

private:
    BiquadCascade m_cascade;
};

// The table entry of an effect made of one biquad cascade, which design builds for the settings at rate.
using CascadeDesign = BiquadCascade (*)(const EffectSettings& settings, int rate);
EffectInfo filterEntry(const char* name, const char* summary, QVector<ParamInfo> params, CascadeDesign design);

// A stereo delay line of a fixed capacity in frames; reads at a fractional delay (linear interpolation).
class DelayLine {
public:
    explicit DelayLine(qint64 capacityFrames);
    // The sample written `delay` frames ago on channel (0 left, 1 right); delay from 1 to the capacity.
    float read(int channel, double delay) const;
    // Stores the current frame and moves on by one.
    void push(float left, float right);

private:
    qint64 m_capacity;             // the longest delay, in frames
    qint64 m_mask;                 // the ring's size (a power of two above the capacity) less one
    std::vector<float> m_buffer;   // interleaved stereo
    qint64 m_write = 0;            // frame index of the next push
};

// A feedback delay with an optional sweep, the kernel of Delay, Phaser and Flanger:
//   tap  = line delayed by delay(t) frames,  out = in + wet * tap,  line <- in + feedback * tap
// where delay(t) = base + sweep * (1 + sin(2 pi sweepHz t + phase)) / 2 (times in ms), the right channel's
// phase being rightPhase (radians) ahead of the left's and its sweep rightSweepFactor times as fast.
struct FeedbackDelaySettings {
    double baseMs = 0;
    double sweepMs = 0;
    double sweepHz = 0;
    double rightPhase = 0;
    double rightSweepFactor = 1;
    double wet = 0;         // 0 to 1
    double feedback = 0;    // 0 to below 1
};

class FeedbackDelay : public InPlaceEffect {
public:
    FeedbackDelay(const FeedbackDelaySettings& s, int rate);

protected:
    void apply(Block& block) override;

private:
    FeedbackDelaySettings m_s;
    int m_rate;
    DelayLine m_line;
    qint64 m_position = 0;
};

// Converts between 16-bit samples and the effects' floats. Rounds to nearest and clips.
void samplesToFloats(const qint16* in, qint64 count, float* out);
void floatsToSamples(const float* in, qint64 count, qint16* out);

} // namespace tonvera::transform
