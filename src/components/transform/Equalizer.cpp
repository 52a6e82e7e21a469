// Equalizer: twelve peaking bands (cookbook peaking filters, one octave wide, Q 1.41) at 31, 62, 125,
// 250, 500, 1000, 2000, 4000, 6000, 9000, 12000 and 16000 Hz.
//   31hz ... 16khz  dB, -20 to 20 (default 0): the gain at each band's centre. A band at 0 dB, or at or
//                   above half the sample rate, is left out.
#include "components/transform/Dsp.h"
#include "components/transform/EffectEntries.h"

namespace tonvera::transform {

const int EqualizerBandHz[12] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 6000, 9000, 12000, 16000};

EffectInfo entries::equalizer()
{
    QVector<ParamInfo> params;
    for (int hz : EqualizerBandHz) {
        const QString caption = hz >= 1000 ? QStringLiteral("%1 kHz").arg(hz / 1000) : QStringLiteral("%1 Hz").arg(hz);
        params.push_back({caption.toLower().remove(QLatin1Char(' ')), caption, "dB", -20, 20, 1, 0, QStringLiteral("gain at %1 Hz").arg(hz)});
    }
    return filterEntry("Equalizer", "twelve bands, each raising or lowering its own frequencies", params,
                       [](const EffectSettings& s, int rate) {
                           BiquadCascade cascade;
                           for (int i = 0; i < 12; ++i) {
                               const double gain = valueAt(s, i);
                               if (gain != 0 && EqualizerBandHz[i] < rate / 2)
                                   cascade.add(BiquadCoefficients::peaking(rate, EqualizerBandHz[i], 1.41, gain));
                           }
                           return cascade;
                       });
}
} // namespace tonvera::transform
