// Why a file cannot be opened, in the words every command prints.
#pragma once
#include <QString>

namespace tonvera::audioinfo {

// For the errno of a failed open or stat: "no such file", "permission denied" (the file, or a folder on
// its way the user may not enter), else the system's own reason.
QString openFailureText(int error);

// The same for a path that does not show as an existing file (QFileInfo cannot tell a folder the user
// may not enter from an absent file): looks at the path again.
QString missingFileText(const QString& path);

} // namespace tonvera::audioinfo
