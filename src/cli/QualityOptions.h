// The quality options convert and sync take (--m4a, --mp3-bitrate, --mp3-vbr, --ogg-bitrate, --flac-level,
// --opus-bitrate, --aac-bitrate), read into TargetQualities.
#pragma once
#include "settings/TargetQualities.h"

#include <QStringList>

namespace tonvera::cli {

// Their lines of a usage text.
extern const char* const QualityOptionsHelp;

enum class OptionRead { NotQuality, Read, Bad };
// Reads the quality option at args[i] and its value (i is left on the value). Bad: problem says what is
// wrong.
OptionRead readQualityOption(const QStringList& args, int& i, settings::TargetQualities& qualities, QString* problem);

} // namespace tonvera::cli
