/*
 * Builds the effect table once, in a function-local static, from each effect's entry function. It
 * also finds effects by name and parameters by key, both without regard to case. Lookups return
 * the first match, or nullptr or -1 when nothing matches.
 */
#include "components/transform/EffectTable.h"

#include "components/transform/EffectEntries.h"

namespace tonvera::transform {

EffectSettings EffectInfo::defaults() const
{
    EffectSettings s;
    // Values follow the order of params, which is how valueAt indexes them.
    for (const ParamInfo& p : params)
        s.values << p.defaultValue;
    if (takesCurve)
        s.curve = flatCurve();
    return s;
}

int EffectInfo::paramIndex(const QString& key) const
{
    for (int i = 0; i < params.size(); ++i)
        if (params[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QVector<EffectInfo>& effectTable()
{
    using namespace entries;
    static const QVector<EffectInfo> table{
        invert(),   reverse(),  silence(),  amplify(),  normalize(), fade(),     vibrato(),
        compressor(), expander(), delay(),  phaser(),   flanger(),   reverb(),   lowPass(),
        highPass(), bandPass(), notch(),    lowShelf(), highShelf(), equalizer(), resample(),
        addNoise(), mixArray(), deleteSilence(), envelope(), mixStereoChannels(), trim(),
        trimLeft(), trimRight(), fftFilter(),
    };
    return table;
}

const EffectInfo* findEffect(const QString& name)
{
    for (const EffectInfo& e : effectTable())
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QVector<CurvePoint> flatCurve() { return {{0, 0}, {22050, 0}}; }

} // namespace tonvera::transform
