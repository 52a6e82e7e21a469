// The output folder: its default, and how a file name is joined to it. The CD loop and the file
// conversion both build their output paths with joinFolder, so they agree on separators.
#pragma once
#include <QString>

namespace tonvera::settings {

// Which separators a path uses: '/' alone, or '\' (and '/') with drive letters.
enum class PathStyle { Posix, Windows };

#ifdef Q_OS_WIN
inline constexpr PathStyle nativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle nativePathStyle = PathStyle::Posix;
#endif

// The output folder when no settings file gives one: C:\ConvertedAudio on Windows, ~/ConvertedAudio elsewhere.
QString defaultOutFolder();

// folder followed by name. A filesystem root ("/", "C:\", "C:") gets no separator appended, any other
// folder exactly one (trailing separators collapse to one). An empty folder gives name alone.
// With an empty name the result is the folder with its separator.
QString joinFolder(const QString& folder, const QString& name, PathStyle style = nativePathStyle);

} // namespace tonvera::settings
