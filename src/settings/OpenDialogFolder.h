// The folder the open dialogs of the file list start in, kept as line 2 of the settings file.
#pragma once
#include "settings/SettingsFile.h"

#include <QString>

namespace tonvera::settings {

// kept when it is still a folder; else the user's Music folder when there is one; else the home folder.
// Never the program's own folder (for an installed program a system folder such as /usr/bin).
QString openDialogStartFolder(const QString& kept);
// The same for the folder kept in file.
QString openDialogStartFolder(const SettingsFile& file);

// Keeps folder, the folder of files just added from an open dialog, in file for the next dialog. False
// (and a message in whyNot) when it cannot be kept; adding files goes on regardless.
bool rememberOpenDialogFolder(const SettingsFile& file, const QString& folder, QString* whyNot = nullptr);

} // namespace tonvera::settings
