// The level follower and gain law shared by Compressor and Expander. Each channel is followed on its own.
//   threshold  dB, -96 to 0: the level (RMS, relative to full scale) where the effect starts
//   rate       %, 1 to 100: the share of the distance from the threshold that is taken away
//              (compressor: 50 % is a 2:1 ratio above the threshold, 100 % holds it at the threshold;
//               expander: below the threshold the level falls 1 + rate/100 times as fast)
//   rmstime    ms, 0 to 1000: the time constant of the RMS level; 0 follows every sample
#pragma once
#include "components/transform/Dsp.h"
#include "components/transform/EffectTable.h"

namespace tonvera::transform {

class Dynamics : public InPlaceEffect {
public:
    enum Kind { Compress, Expand };
    Dynamics(Kind kind, double thresholdDb, double ratePercent, double rmsMs, int rate);

    static QVector<ParamInfo> params();

private:
    void apply(Block& b) override;
    double gainFor(double meanSquare) const;

    Kind m_kind;
    double m_threshold, m_share, m_keep;
    double m_env[2] = {0, 0};
    double m_gain[2] = {1, 1};
};

} // namespace tonvera::transform
