// The program's own modules: shared libraries built beside the programs that hold a backend with many
// libraries of its own (tonvera-ffmpeg: FFmpeg; tonvera-audio: Qt Multimedia), loaded on first use so that
// a program that never needs the backend starts without them.
//
// A module is looked for in one folder only, found from the running program's own folder: where an
// installation puts it (<prefix>/lib/tonvera beside <prefix>/bin, so a moved installation still finds it);
// the build puts its modules in the same place relative to the programs it builds (build/lib/tonvera beside
// build/src). A loaded module stays loaded for the run.
#pragma once
#include <QString>

#include <initializer_list>
#include <utility>

namespace tonvera::modules {

// Loads the module name (without suffix) and resolves each symbol into its pointer. True when the module
// and every symbol are there; otherwise false, the pointers null and why holding the loader's reasons
// (one per folder tried).
bool load(const QString& name, std::initializer_list<std::pair<const char*, void**>> symbols, QString* why);

// The folder modules are loaded from.
QString moduleFolder();

// Whether programFolder lies in the layout an installation makes (a "bin" folder with the module folder
// beside it), as opposed to the build tree.
bool isInstalledLayout(const QString& programFolder);

// Resolves into a function pointer of any type.
template <typename Function>
std::pair<const char*, void**> symbol(const char* name, Function*& into)
{
    return {name, reinterpret_cast<void**>(&into)};
}

} // namespace tonvera::modules
