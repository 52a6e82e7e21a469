// The interface every effect of the workbench implements, and the types it is handed.
//
// Units: a "frame" is one sample per channel. Effects always see stereo: blocks are interleaved
// left/right 32-bit floats with full scale at +/-1.0 (16-bit sample s is s / 32768). Positions count
// frames from the start of the selection the effect works on, never from the start of the file.
//
// An effect is made for one selection (its rate and length are known when it is made) and runs as:
//   analysis passes (analysisPasses() of them; each delivers every frame of the selection in order to
//   analyse(), for effects that must know the whole selection before writing, such as Normalize),
//   then one output pass (process() for each block in order, then finish()).
// process() writes its output frames to the sink; it may write more or fewer frames than it was given
// (Resample, Trim, DeleteSilence change the length). Memory stays bounded: no effect keeps more than a
// fixed amount of audio (its delay lines, filter state, one FFT frame) whatever the selection's length.
#pragma once
#include <QString>
#include <QVector>
#include <memory>

namespace tonvera::transform {

// Where an effect's output frames go (interleaved stereo floats, as above).
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(const float* frames, qint64 count) = 0;
};

// One block of the output pass.
struct Block {
    float* frames = nullptr;          // count interleaved stereo frames; the effect may change them in place
    qint64 count = 0;
    qint64 position = 0;              // selection frame of frames[0]
    // Only for effects whose wantsMirror() is true: the frames at the mirrored place of the selection,
    // already in reverse order, so mirror[i] is selection frame (length - 1 - (position + i)).
    const float* mirror = nullptr;
};

// The selection an effect is made for.
struct StreamFormat {
    int rate = 44100;       // frames per second
    qint64 length = 0;      // frames in the selection
};

// A point of a filter curve: a frequency in Hz and a level in dB.
struct CurvePoint {
    double hz = 0;
    double db = 0;
};

// Values for an effect's parameters, in the order and units of its EffectInfo::params.
struct EffectSettings {
    QVector<double> values;
    QVector<CurvePoint> curve;    // the FFT filter's curve (other effects ignore it)
};

// A value of settings.values, or def when missing.
inline double valueAt(const EffectSettings& s, int i, double def = 0) { return i < s.values.size() ? s.values[i] : def; }

class Effect {
public:
    virtual ~Effect() = default;
    virtual int analysisPasses() const { return 0; }
    virtual void analyse(int pass, const float* frames, qint64 count)
    {
        (void)pass, (void)frames, (void)count;
    }
    virtual bool wantsMirror() const { return false; }
    virtual void process(Block& block, FrameSink& out) = 0;
    // After the last block: writes whatever the effect still holds.
    virtual void finish(FrameSink& out) { (void)out; }
};

} // namespace tonvera::transform
