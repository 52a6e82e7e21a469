// The conversion modes. A mode code is one of eighteen texts: two CD modes ("CDTOMP3", "CDTOWAV") and
// sixteen file modes named source + "TO" + target ("MP3TOWAV"); its first three letters name the source
// group. One table drives the four format menus, their sixteen entries, the main window's pictures and
// the conversion job (the setup a pass makes and the target format). Names of pictures and windows are
// object names of the main window's parts.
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

// A source group: the format menu that lists its modes, the bottom-panel button that opens that menu,
// and the open dialog that adds its files. Places are in twips.
struct SourceGroup {
    const char* name;           // "MP3": the first three letters of its codes
    const char* extension;      // ".mp3": the accepted files (compared without case)
    const char* menu;           // format menu window, e.g. "frmMP3to"
    const char* button;         // the image that opens the menu, e.g. "lblWAVMP3"
    const char* frame;          // the black frame holding that image, e.g. "Frame3"
    int frameLeft;              // frame x on the main window (y is 7680 for all four)
    const char* tooltip;        // the button's tooltip
    int menuOffsetLeft;         // the menu opens at main window left + this, top + 6850
    const char* dialog;         // the open dialog, e.g. "CDMP3WAV"
    const char* dialogTitle;    // "Select MP3 File(s)"
};

inline constexpr std::array<SourceGroup, 4> SourceGroups{{
    {"MP3", ".mp3", "frmMP3to", "lblWAVMP3", "Frame3", 3600, "Convert MP3 to other formats", 3700,
     "CDMP3WAV", "Select MP3 File(s)"},
    {"WAV", ".wav", "frmWAVto", "wavtoOgg", "Frame1", 4560, "Convert WAV other audio formats", 4680,
     "CDWAVMP3", "Select WAV File(s)"},
    {"WMA", ".wma", "frmWMAto", "lblMP3WAV", "Frame6", 5520, "Convert WMA to other audio formats", 5650,
     "CDWMA", "Select WMA File(s)"},
    {"OGG", ".ogg", "frmOGGto", "MP3toOGG", "Frame9", 6480, "Convert OGG to other audio formats", 6600,
     "CDOGG", "Select OGG File(s)"},
}};

// A file mode: its entry in its group's format menu and its two pictures on the main window.
struct FileMode {
    const char* code;           // "MP3TOWAV"
    const char* entryImage;     // menu entry, e.g. "ImgMp3toWAV"
    const char* entryTooltip;   // "MP3 to WAV"
    int entryTop;               // twips from the menu window's top
    const char* indicator;      // mode picture, e.g. "picMP3WAV"
    int indicatorWidth;         // twips
    const char* dropHint;       // picture over the empty file list, e.g. "picDragMP3WAV"
    PassSetup setup;            // made once per pass of the job
    Target target;
};

inline constexpr std::array<FileMode, 16> FileModes{{
    {"MP3TOWAV", "ImgMp3toWAV", "MP3 to WAV", 70, "picMP3WAV", 1800, "picDragMP3WAV",
     PassSetup::None, Target::Wav},
    {"MP3TOOGG", "ImgMp3toOGG", "MP3 to OGG", 330, "picMP3OGG", 1800, "picDragMP3Ogg",
     PassSetup::Ogg, Target::Ogg},
    {"MP3TOVOX", "ImgMP3toVox", "MP3 to VOX", 580, "picMP3VOX", 1800, "picDragMP3VOX",
     PassSetup::None, Target::Vox},
    {"MP3TOWMA", "ImgMP3toWMA", "MP3 to WMA", 820, "picMP3WMA", 1800, "picDragMP3WMA",
     PassSetup::None, Target::Wma},
    {"WAVTOMP3", "ImgWAVtoMP3", "WAV to MP3", 70, "picWAVMP3", 1800, "picDragWAVMP3",
     PassSetup::Mp3, Target::Mp3},
    {"WAVTOOGG", "ImgWAVtoOGG", "WAV to OGG", 330, "picWAVOGG", 1800, "picDragWavOGG",
     PassSetup::Ogg, Target::Ogg},
    {"WAVTOVOX", "ImgWAVtoVox", "WAV to VOX", 580, "picWAVVOX", 1800, "picDragWAVVox",
     PassSetup::Mp3, Target::Vox},
    {"WAVTOWMA", "ImgWAVtoWMA", "WAV to WMA", 820, "picWAVWMA", 1920, "picDragWAVWMa",
     PassSetup::Mp3, Target::Wma},
    {"WMATOMP3", "ImgWmatoMP3", "WMA to MP3", 70, "picWMAMP3", 1800, "picDragWMaMP3",
     PassSetup::None, Target::Mp3},
    {"WMATOWAV", "ImgWMAtoWAV", "WMA to WAV", 330, "picWMAWAV", 1920, "picDragWMAWAV",
     PassSetup::None, Target::Wav},
    {"WMATOOGG", "ImgWMAtoOGG", "WMA to OGG", 580, "picWMAOGG", 1800, "picDragWMAOGG",
     PassSetup::None, Target::Ogg},
    {"WMATOVOX", "ImgWMAtoVOX", "WMA to VOX", 820, "picWMAVOX", 1800, "picDragWMAVOX",
     PassSetup::None, Target::Vox},
    {"OGGTOMP3", "ImgOggtoMP3", "OGG to MP3", 70, "picOGGMP3", 1800, "picDragOGGMP3",
     PassSetup::None, Target::Mp3},
    {"OGGTOWAV", "ImgOggtoWAV", "OGG to WAV", 330, "picOGGWAV", 1800, "picDragOGGWAV",
     PassSetup::None, Target::Wav},
    {"OGGTOVOX", "ImgOggtoVOX", "OGG to VOX", 580, "picOGGVOX", 1800, "picDragOGGVOX",
     PassSetup::None, Target::Vox},
    {"OGGTOWMA", "ImgOGGtoWMA", "OGG TO WMA", 820, "picOGGWMA", 1800, "picDragOggWMA",
     PassSetup::None, Target::Wma},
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

// The words of a mode's pictures: "MP3 TO WAV", and the drop hint's two lines "Drag MP3 files here" /
// ".mp3 » .wav".
QString modeWords(const FileMode& mode);
QString dropHintWords(const FileMode& mode);

// ".mp3", ".ogg", ".vox", ".wav", ".wma"
QString targetExtension(Target target);

} // namespace tonvera::modes
