// The entry of each effect, defined in the effect's own file; EffectTable.cpp lists them in order.
#pragma once
#include "components/transform/EffectTable.h"

namespace tonvera::transform::entries {

EffectInfo invert();
EffectInfo reverse();
EffectInfo silence();
EffectInfo amplify();
EffectInfo normalize();
EffectInfo fade();
EffectInfo vibrato();
EffectInfo compressor();
EffectInfo expander();
EffectInfo delay();
EffectInfo phaser();
EffectInfo flanger();
EffectInfo reverb();
EffectInfo lowPass();
EffectInfo highPass();
EffectInfo bandPass();
EffectInfo notch();
EffectInfo lowShelf();
EffectInfo highShelf();
EffectInfo equalizer();
EffectInfo resample();
EffectInfo addNoise();
EffectInfo mixArray();
EffectInfo deleteSilence();
EffectInfo envelope();
EffectInfo mixStereoChannels();
EffectInfo trim();
EffectInfo trimLeft();
EffectInfo trimRight();
EffectInfo fftFilter();

// Parameter lists that more than one effect takes.
QVector<ParamInfo> delayParams();   // Delay and Phaser
QVector<ParamInfo> passParams();    // LowPass, HighPass, BandPass, Notch
QVector<ParamInfo> shelfParams();   // LowShelf, HighShelf
QVector<ParamInfo> trimParams();    // Trim, TrimLeft, TrimRight

} // namespace tonvera::transform::entries
