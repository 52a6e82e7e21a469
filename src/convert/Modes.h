// The conversion modes. A mode code is one of eighteen texts: two CD modes ("CDTOMP3", "CDTOWAV") and
// sixteen file modes named source + "TO" + target ("MP3TOWAV"); its first three letters name the source
// group. The tables hold what the engine needs: the groups' extensions, the setup a pass makes and the
// target format. How the windows show them (menus, pictures, dialogs) is app/ModeControls.h.
#pragma once
#include <QString>
#include <QStringView>
#include <array>

namespace tonvera::modes {

enum class Target { Mp3, Ogg, Vox, Wav, Wma };
// What a pass of the conversion job sets up once for the writer: nothing, or fixed MP3 or Ogg settings.
enum class PassSetup { None, Mp3, Ogg };


inline constexpr const char* CdToMp3 = "CDTOMP3";
inline constexpr const char* CdToWav = "CDTOWAV";

// A source group: the modes of one source format.
struct SourceGroup {
    const char* name;           // "MP3": the first three letters of its codes
    const char* extension;      // ".mp3": the accepted files (compared without case)
};

inline constexpr std::array<SourceGroup, 4> SourceGroups{{
    {"MP3", ".mp3"},
    {"WAV", ".wav"},
    {"WMA", ".wma"},
    {"OGG", ".ogg"},
}};

// A file mode: what a pass of the conversion job sets up and the format it writes.
struct FileMode {
    const char* code;           // "MP3TOWAV"
    PassSetup setup;            // made once per pass of the job
    Target target;
};

inline constexpr std::array<FileMode, 16> FileModes{{
    {"MP3TOWAV", PassSetup::None, Target::Wav},
    {"MP3TOOGG", PassSetup::Ogg, Target::Ogg},
    {"MP3TOVOX", PassSetup::None, Target::Vox},
    {"MP3TOWMA", PassSetup::None, Target::Wma},
    {"WAVTOMP3", PassSetup::Mp3, Target::Mp3},
    {"WAVTOOGG", PassSetup::Ogg, Target::Ogg},
    {"WAVTOVOX", PassSetup::Mp3, Target::Vox},
    {"WAVTOWMA", PassSetup::Mp3, Target::Wma},
    {"WMATOMP3", PassSetup::None, Target::Mp3},
    {"WMATOWAV", PassSetup::None, Target::Wav},
    {"WMATOOGG", PassSetup::None, Target::Ogg},
    {"WMATOVOX", PassSetup::None, Target::Vox},
    {"OGGTOMP3", PassSetup::None, Target::Mp3},
    {"OGGTOWAV", PassSetup::None, Target::Wav},
    {"OGGTOVOX", PassSetup::None, Target::Vox},
    {"OGGTOWMA", PassSetup::None, Target::Wma},
}};

// The file modes in the fixed order in which a conversion job compares them with the current mode code.
inline constexpr std::array<const char*, 16> JobOrder{
    "MP3TOWAV", "MP3TOWMA", "WMATOMP3", "WMATOOGG", "WMATOWAV", "WMATOVOX", "OGGTOMP3", "OGGTOWAV",
    "OGGTOWMA", "OGGTOVOX", "MP3TOVOX", "WAVTOMP3", "WAVTOWMA", "WAVTOVOX", "MP3TOOGG", "WAVTOOGG",
};

bool isCdMode(QStringView code);
// The file mode of code, or null for a CD mode or an unknown text.
const FileMode* fileMode(QStringView code);
// The source group named by the first three letters of code, or null (CD modes have none).
const SourceGroup* sourceGroup(QStringView code);
const SourceGroup* sourceGroupByName(QStringView name);

// ".mp3", ".ogg", ".vox", ".wav", ".wma"
QString targetExtension(Target target);

} // namespace tonvera::modes
