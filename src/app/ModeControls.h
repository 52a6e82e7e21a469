// How the windows show the conversion modes: the four format menus with their entries, the bottom
// panel's buttons that open them, the open dialogs of the source groups and the main window's mode
// pictures. Names are object names of those parts; places are in twips. The tables cover the classic
// groups and modes, in the order of modes::SourceGroups and modes::FileModes (checked at compile time);
// the newer groups and modes are reached through the "More formats" menu. Every mode's pictures are named
// after its source and target (picturesOf).
#pragma once
#include "convert/Modes.h"

#include <QString>
#include <array>
#include <string_view>

namespace tonvera::app {

// A source group on the windows: its format menu, the bottom-panel button that opens that menu, and the
// open dialog that adds its files.
struct GroupControls {
    const char* group;          // "MP3": the group's name
    const char* menu;           // format menu window, e.g. "frmMP3to"
    const char* button;         // the image that opens the menu, e.g. "lblWAVMP3"
    const char* frame;          // the black frame holding that image, e.g. "Frame3"
    int frameLeft;              // frame x on the main window (y is 7680 for all four)
    const char* tooltip;        // the button's tooltip
    int menuOffsetLeft;         // the menu opens at main window left + this, top + 6850
    const char* dialog;         // the open dialog, e.g. "CDMP3WAV"
    const char* dialogTitle;    // "Select MP3 File(s)"
};

inline constexpr std::array<GroupControls, 4> GroupControlsTable{{
    {"MP3", "frmMP3to", "lblWAVMP3", "Frame3", 3600, "Convert MP3 to other formats", 3700, "CDMP3WAV",
     "Select MP3 File(s)"},
    {"WAV", "frmWAVto", "wavtoOgg", "Frame1", 4560, "Convert WAV other audio formats", 4680, "CDWAVMP3",
     "Select WAV File(s)"},
    {"WMA", "frmWMAto", "lblMP3WAV", "Frame6", 5520, "Convert WMA to other audio formats", 5650, "CDWMA",
     "Select WMA File(s)"},
    {"OGG", "frmOGGto", "MP3toOGG", "Frame9", 6480, "Convert OGG to other audio formats", 6600, "CDOGG",
     "Select OGG File(s)"},
}};

// A classic file mode on the windows: its entry in its group's format menu, the width of its indicator
// picture and the given name of its drop hint.
struct ModeControls {
    const char* code;           // "MP3TOWAV"
    const char* entryImage;     // menu entry, e.g. "ImgMp3toWAV"
    const char* entryTooltip;   // "MP3 to WAV"
    int indicatorWidth;         // twips
    const char* dropHint;       // picture over the empty file list, e.g. "picDragMP3WAV"
};

inline constexpr std::array<ModeControls, 16> ModeControlsTable{{
    {"MP3TOWAV", "ImgMp3toWAV", "MP3 to WAV", 1800, "picDragMP3WAV"},
    {"MP3TOOGG", "ImgMp3toOGG", "MP3 to OGG", 1800, "picDragMP3Ogg"},
    {"MP3TOVOX", "ImgMP3toVox", "MP3 to VOX", 1800, "picDragMP3VOX"},
    {"MP3TOWMA", "ImgMP3toWMA", "MP3 to WMA", 1800, "picDragMP3WMA"},
    {"WAVTOMP3", "ImgWAVtoMP3", "WAV to MP3", 1800, "picDragWAVMP3"},
    {"WAVTOOGG", "ImgWAVtoOGG", "WAV to OGG", 1800, "picDragWavOGG"},
    {"WAVTOVOX", "ImgWAVtoVox", "WAV to VOX", 1800, "picDragWAVVox"},
    {"WAVTOWMA", "ImgWAVtoWMA", "WAV to WMA", 1920, "picDragWAVWMa"},
    {"WMATOMP3", "ImgWmatoMP3", "WMA to MP3", 1800, "picDragWMaMP3"},
    {"WMATOWAV", "ImgWMAtoWAV", "WMA to WAV", 1920, "picDragWMAWAV"},
    {"WMATOOGG", "ImgWMAtoOGG", "WMA to OGG", 1800, "picDragWMAOGG"},
    {"WMATOVOX", "ImgWMAtoVOX", "WMA to VOX", 1800, "picDragWMAVOX"},
    {"OGGTOMP3", "ImgOggtoMP3", "OGG to MP3", 1800, "picDragOGGMP3"},
    {"OGGTOWAV", "ImgOggtoWAV", "OGG to WAV", 1800, "picDragOGGWAV"},
    {"OGGTOVOX", "ImgOggtoVOX", "OGG to VOX", 1800, "picDragOGGVOX"},
    {"OGGTOWMA", "ImgOGGtoWMA", "OGG TO WMA", 1800, "picDragOggWMA"},
}};

// The tops of a format menu's entries in the order of the menu, twips from the menu window's top.
inline constexpr std::array<int, 4> MenuEntryTops{70, 330, 580, 820};

namespace detail {
constexpr bool tablesAgree()
{
    for (size_t i = 0; i < GroupControlsTable.size(); ++i)
        if (std::string_view(GroupControlsTable[i].group) != modes::SourceGroups[i].name)
            return false;
    for (size_t i = 0; i < ModeControlsTable.size(); ++i)
        if (std::string_view(ModeControlsTable[i].code) != modes::FileModes[i].code)
            return false;
    // Each format menu has an entry at each of its places.
    for (const modes::SourceGroup& group : modes::classicGroups()) {
        size_t entries = 0;
        for (const modes::FileMode& mode : modes::classicModes())
            entries += mode.group == &group;
        if (entries != MenuEntryTops.size())
            return false;
    }
    return true;
}
static_assert(GroupControlsTable.size() == modes::ClassicGroupCount && ModeControlsTable.size() == modes::ClassicModeCount
                  && tablesAgree(),
              "the window tables follow the order of the mode tables");
} // namespace detail

// The controls of a classic group or mode (modes::classicGroups(), modes::classicModes()).
inline const GroupControls& controlsOf(const modes::SourceGroup& group) { return GroupControlsTable[modes::indexOf(group)]; }
inline const ModeControls& controlsOf(const modes::FileMode& mode) { return ModeControlsTable[modes::indexOf(mode)]; }
inline bool isClassic(const modes::SourceGroup& group) { return modes::indexOf(group) < modes::ClassicGroupCount; }
inline bool isClassic(const modes::FileMode& mode) { return modes::indexOf(mode) < modes::ClassicModeCount; }

// The top of a classic mode's entry in its group's format menu, by its place among the group's modes.
int entryTopOf(const modes::FileMode& mode);

// A file mode's pictures on the main window: the indicator "pic" + source + target ("picMP3WAV",
// "picFLACMP3"); the drop hint as the table names it for a classic mode, else "picDrag" + source + target.
struct ModePictures {
    QString indicator;
    int indicatorWidth;     // twips
    QString dropHint;
};
ModePictures picturesOf(const modes::FileMode& mode);

// The open dialog of a source group: object name and title ("CDFLAC", "Select FLAC File(s)" for the newer).
struct OpenDialogNames {
    QString name;
    QString title;
};
OpenDialogNames openDialogOf(const modes::SourceGroup& group);

// The words of a mode's pictures: "MP3 TO WAV", and the drop hint's two lines "Drag MP3 files here" /
// ".mp3 » .wav".
QString modeWords(const modes::FileMode& mode);
// "CD to MP3", "CD to WAV", "CD to FLAC", "CD to Opus", "CD to M4A".
QString cdModeWords(const modes::CdMode& mode);
QString dropHintWords(const modes::FileMode& mode);

} // namespace tonvera::app
