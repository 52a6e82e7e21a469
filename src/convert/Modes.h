// The conversion modes. A file mode reads one source group's files and writes one target format; its
// code is the group's name + "TO" + the target's name ("MP3TOWAV", "FLACTOMP3", "M4ATOOGG"). A CD mode
// writes the tracks of an audio CD in one format: "CDTO" + the format's name ("CDTOMP3", "CDTOFLAC").
// The codes are what users, the command line and the settings name a mode by.
//
// ModeTable is the one list of the file modes; the codes, the file modes in the order of the menus, the
// order in which a conversion job compares them and the look-ups below are all derived from it. How the
// windows show them (menus, pictures, dialogs) is app/ModeControls.h.
#pragma once
#include <QString>
#include <QStringView>
#include <array>
#include <span>
#include <string_view>

namespace tonvera::modes {

// A file format as a mode writes it; the source groups read these formats too (all but VOX).
enum class Target { Mp3, Ogg, Vox, Wav, Wma, Flac, Opus, M4a };
// What a pass of the conversion job sets up once for the writer: nothing, or fixed MP3 or Ogg settings.
enum class PassSetup { None, Mp3, Ogg };

// A format's name in mode codes and the extension of its files; in the order of Target.
struct FormatNames {
    Target format;
    const char* name;           // "MP3"
    const char* extension;      // ".mp3"
};
inline constexpr std::array<FormatNames, 8> Formats{{
    {Target::Mp3, "MP3", ".mp3"}, {Target::Ogg, "OGG", ".ogg"}, {Target::Vox, "VOX", ".vox"},
    {Target::Wav, "WAV", ".wav"}, {Target::Wma, "WMA", ".wma"}, {Target::Flac, "FLAC", ".flac"},
    {Target::Opus, "OPUS", ".opus"}, {Target::M4a, "M4A", ".m4a"},
}};
static_assert([] {
    for (size_t i = 0; i < Formats.size(); ++i)
        if (Formats[i].format != Target(i))
            return false;
    return true;
}(), "Formats follows the order of Target");
constexpr const FormatNames& namesOf(Target format) { return Formats[size_t(format)]; }

// A source group: the modes that read the files of one format.
struct SourceGroup {
    Target format;              // the format read
    const char* name;           // "MP3": the text of its codes before "TO"
    const char* extension;      // ".mp3": the accepted files (compared without case)
};

// The source groups: the four classic ones first (each has a format menu of its own on the main window),
// then the newer.
inline constexpr std::array<SourceGroup, 7> SourceGroups = [] {
    const Target read[] = {Target::Mp3, Target::Wav, Target::Wma, Target::Ogg,
                           Target::Flac, Target::Opus, Target::M4a};
    std::array<SourceGroup, 7> groups{};
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i] = {read[i], namesOf(read[i]).name, namesOf(read[i]).extension};
    return groups;
}();
inline constexpr size_t ClassicGroupCount = 4;

// One file mode as the engine needs it.
struct ModeDefinition {
    Target source;              // the format of its source group
    Target target;
    PassSetup setup;            // made once per pass of the job
    int jobPlace;               // where a conversion job compares it with the mode code (from 0)
};

// Every file mode, each pair of a source format and a different target once, in the order of the menus:
// the sixteen classic modes (a classic group to MP3, WAV, OGG, VOX or WMA) first, in the order of their
// format menus; then the others, group by group, shown in the "More formats" menu. A job compares the
// classic modes in a fixed order of their own, then the others in this order.
inline constexpr std::array<ModeDefinition, 49> ModeTable{{
    {Target::Mp3, Target::Wav, PassSetup::None, 0},
    {Target::Mp3, Target::Ogg, PassSetup::Ogg, 14},
    {Target::Mp3, Target::Vox, PassSetup::None, 10},
    {Target::Mp3, Target::Wma, PassSetup::None, 1},
    {Target::Wav, Target::Mp3, PassSetup::Mp3, 11},
    {Target::Wav, Target::Ogg, PassSetup::Ogg, 15},
    {Target::Wav, Target::Vox, PassSetup::Mp3, 13},
    {Target::Wav, Target::Wma, PassSetup::Mp3, 12},
    {Target::Wma, Target::Mp3, PassSetup::None, 2},
    {Target::Wma, Target::Wav, PassSetup::None, 4},
    {Target::Wma, Target::Ogg, PassSetup::None, 3},
    {Target::Wma, Target::Vox, PassSetup::None, 5},
    {Target::Ogg, Target::Mp3, PassSetup::None, 6},
    {Target::Ogg, Target::Wav, PassSetup::None, 7},
    {Target::Ogg, Target::Vox, PassSetup::None, 9},
    {Target::Ogg, Target::Wma, PassSetup::None, 8},
    {Target::Mp3, Target::Flac, PassSetup::None, 16},
    {Target::Mp3, Target::Opus, PassSetup::None, 17},
    {Target::Mp3, Target::M4a, PassSetup::None, 18},
    {Target::Wav, Target::Flac, PassSetup::None, 19},
    {Target::Wav, Target::Opus, PassSetup::None, 20},
    {Target::Wav, Target::M4a, PassSetup::None, 21},
    {Target::Wma, Target::Flac, PassSetup::None, 22},
    {Target::Wma, Target::Opus, PassSetup::None, 23},
    {Target::Wma, Target::M4a, PassSetup::None, 24},
    {Target::Ogg, Target::Flac, PassSetup::None, 25},
    {Target::Ogg, Target::Opus, PassSetup::None, 26},
    {Target::Ogg, Target::M4a, PassSetup::None, 27},
    {Target::Flac, Target::Mp3, PassSetup::None, 28},
    {Target::Flac, Target::Wav, PassSetup::None, 29},
    {Target::Flac, Target::Ogg, PassSetup::None, 30},
    {Target::Flac, Target::Vox, PassSetup::None, 31},
    {Target::Flac, Target::Wma, PassSetup::None, 32},
    {Target::Flac, Target::Opus, PassSetup::None, 33},
    {Target::Flac, Target::M4a, PassSetup::None, 34},
    {Target::Opus, Target::Mp3, PassSetup::None, 35},
    {Target::Opus, Target::Wav, PassSetup::None, 36},
    {Target::Opus, Target::Ogg, PassSetup::None, 37},
    {Target::Opus, Target::Vox, PassSetup::None, 38},
    {Target::Opus, Target::Wma, PassSetup::None, 39},
    {Target::Opus, Target::Flac, PassSetup::None, 40},
    {Target::Opus, Target::M4a, PassSetup::None, 41},
    {Target::M4a, Target::Mp3, PassSetup::None, 42},
    {Target::M4a, Target::Wav, PassSetup::None, 43},
    {Target::M4a, Target::Ogg, PassSetup::None, 44},
    {Target::M4a, Target::Vox, PassSetup::None, 45},
    {Target::M4a, Target::Wma, PassSetup::None, 46},
    {Target::M4a, Target::Flac, PassSetup::None, 47},
    {Target::M4a, Target::Opus, PassSetup::None, 48},
}};
inline constexpr size_t ClassicModeCount = 16;

namespace detail {
// A mode code's text: room for the longest, "OPUSTOFLAC", and its terminating null.
using CodeText = std::array<char, 12>;

constexpr CodeText codeText(std::string_view source, std::string_view target)
{
    CodeText text{};
    size_t n = 0;
    for (std::string_view part : {source, std::string_view("TO"), target})
        for (char c : part) {
            if (n + 1 >= text.size())
                throw "a mode code longer than its text";   // not a constant expression: fails the build
            text[n++] = c;
        }
    return text;
}

constexpr const SourceGroup& groupReading(Target format)
{
    for (const SourceGroup& group : SourceGroups)
        if (group.format == format)
            return group;
    throw "no source group reads this format";   // not a constant expression: fails the build
}

inline constexpr std::array<CodeText, ModeTable.size()> FileModeCodes = [] {
    std::array<CodeText, ModeTable.size()> codes{};
    for (size_t i = 0; i < ModeTable.size(); ++i)
        codes[i] = codeText(groupReading(ModeTable[i].source).name, namesOf(ModeTable[i].target).name);
    return codes;
}();
} // namespace detail

// A file mode: a row of ModeTable with its code and source group.
struct FileMode {
    const char* code;           // "MP3TOWAV"
    const SourceGroup* group;
    Target target;
    PassSetup setup;            // made once per pass of the job
    int jobPlace;
};

// The file modes in the order of ModeTable.
inline constexpr std::array<FileMode, ModeTable.size()> FileModes = [] {
    std::array<FileMode, ModeTable.size()> modes{};
    for (size_t i = 0; i < ModeTable.size(); ++i) {
        const ModeDefinition& row = ModeTable[i];
        modes[i] = {detail::FileModeCodes[i].data(), &detail::groupReading(row.source), row.target, row.setup,
                    row.jobPlace};
    }
    return modes;
}();

// The order in which a conversion job compares the file modes with the current mode code.
inline constexpr std::array<const char*, FileModes.size()> JobOrder = [] {
    std::array<const char*, FileModes.size()> order{};
    for (const FileMode& mode : FileModes)
        order[size_t(mode.jobPlace)] = mode.code;
    return order;
}();

// The CD modes and the format each writes.
struct CdMode {
    const char* code;           // "CDTOMP3"
    Target target;
};

namespace detail {
inline constexpr std::array<Target, 5> CdTargets{Target::Mp3, Target::Wav, Target::Flac, Target::Opus, Target::M4a};
inline constexpr std::array<CodeText, CdTargets.size()> CdModeCodes = [] {
    std::array<CodeText, CdTargets.size()> codes{};
    for (size_t i = 0; i < CdTargets.size(); ++i)
        codes[i] = codeText("CD", namesOf(CdTargets[i]).name);
    return codes;
}();
} // namespace detail

// CD to MP3 and CD to WAV (the two of the main window's CD buttons) first.
inline constexpr std::array<CdMode, detail::CdTargets.size()> CdModes = [] {
    std::array<CdMode, detail::CdTargets.size()> modes{};
    for (size_t i = 0; i < modes.size(); ++i)
        modes[i] = {detail::CdModeCodes[i].data(), detail::CdTargets[i]};
    return modes;
}();
inline constexpr const char* CdToMp3 = CdModes[0].code;
inline constexpr const char* CdToWav = CdModes[1].code;

namespace detail {
constexpr bool isClassicTarget(Target target)
{
    return target == Target::Mp3 || target == Target::Wav || target == Target::Ogg || target == Target::Vox
        || target == Target::Wma;
}

constexpr bool tableIsSound()
{
    std::array<bool, ModeTable.size()> placed{};
    for (size_t i = 0; i < ModeTable.size(); ++i) {
        const ModeDefinition& row = ModeTable[i];
        if (row.source == row.target || row.jobPlace < 0 || size_t(row.jobPlace) >= placed.size()
            || placed[size_t(row.jobPlace)])
            return false;
        placed[size_t(row.jobPlace)] = true;
        for (size_t j = 0; j < i; ++j)
            if (ModeTable[j].source == row.source && ModeTable[j].target == row.target)
                return false;
        const bool classicGroup = size_t(&groupReading(row.source) - SourceGroups.data()) < ClassicGroupCount;
        if ((i < ClassicModeCount) != (classicGroup && isClassicTarget(row.target)))
            return false;
    }
    return true;
}
static_assert(tableIsSound(), "each pair of a source and another target once, each job place once, the classic "
                              "modes first");
static_assert(CdModes[0].target == Target::Mp3 && CdModes[1].target == Target::Wav);
} // namespace detail

inline constexpr std::span<const SourceGroup> classicGroups() { return {SourceGroups.data(), ClassicGroupCount}; }
inline constexpr std::span<const FileMode> classicModes() { return {FileModes.data(), ClassicModeCount}; }
// A mode's place in FileModes, a group's in SourceGroups.
constexpr size_t indexOf(const FileMode& mode) { return size_t(&mode - FileModes.data()); }
constexpr size_t indexOf(const SourceGroup& group) { return size_t(&group - SourceGroups.data()); }

bool isCdMode(QStringView code);
// The CD mode of code, or null.
const CdMode* cdMode(QStringView code);
// The file mode of code, or null for a CD mode or an unknown text.
const FileMode* fileMode(QStringView code);
// The source group of a file mode's code, or null (CD modes have none).
const SourceGroup* sourceGroup(QStringView code);
const SourceGroup* sourceGroupByName(QStringView name);

// ".mp3", ".ogg", ".vox", ".wav", ".wma", ".flac", ".opus", ".m4a"
QString targetExtension(Target target);

} // namespace tonvera::modes
