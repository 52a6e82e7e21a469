// The sixteen file conversion modes: their codes, the setup a pass makes, and the target format.
#pragma once
#include <QString>
#include <span>

namespace tonvera::convert {

enum class Target { Mp3, Ogg, Vox, Wav, Wma };
enum class PassSetup { None, PrepareMp3, PrepareOgg };

struct ConversionMode {
    const char* code;      // "MP3TOWAV"...
    PassSetup setup;       // made once per pass
    Target target;
};

// The file modes in the fixed order in which a job compares them with the current mode code.
std::span<const ConversionMode> fileModes();
// The file mode of a code (exact, upper case), or null for the CD modes and anything else.
const ConversionMode* findFileMode(const QString& code);
// ".mp3", ".ogg", ".vox", ".wav", ".wma"
QString targetExtension(Target target);

} // namespace tonvera::convert
