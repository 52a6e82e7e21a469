// The table of effects: every operation the workbench and tonvera-cli run, with its parameters, their
// units, ranges and defaults, and how to make it. The order is the workbench's order of steps.
#pragma once
#include "components/transform/Effect.h"

#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace tonvera::transform {

struct ParamInfo {
    QString key;        // the option name of tonvera-cli: the caption in lower case ("rmstime")
    QString caption;    // the parameter's name as the workbench shows it beside its spinner ("RMSTime")
    QString unit;       // "dB", "%", "Hz", "ms"
    double minimum;
    double maximum;
    double step;        // the workbench spinner's step
    double defaultValue;
    QString meaning;    // one line for the help
};

struct EffectInfo {
    QString name;                 // the step name: "LowPass"; its output file is <base>_lowpass.wav
    QString summary;              // one line for the help
    QVector<ParamInfo> params;
    bool takesCurve = false;      // the FFT filter: a curve of (Hz, dB) points instead of numbers
    // Makes the effect for one selection; settings.values holds one value per parameter, in range.
    std::function<std::unique_ptr<Effect>(const EffectSettings&, const StreamFormat&)> make;

    EffectSettings defaults() const;
    int paramIndex(const QString& key) const;   // -1 when the effect has no such parameter
};

// The Equalizer's band centres in Hz, in the order of its parameters.
extern const int EqualizerBandHz[12];

// Every effect, in the workbench's order of steps.
const QVector<EffectInfo>& effectTable();
// The effect of that step name in any case, or null.
const EffectInfo* findEffect(const QString& name);

// The curve the FFT filter applies when none is given: flat at 0 dB.
QVector<CurvePoint> flatCurve();

} // namespace tonvera::transform
