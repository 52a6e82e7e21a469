// "tonvera FILE..." (and "Open with Tonvera" through the desktop entry's %F): the program starts with the
// files in the file list, in the file mode of their format.
#pragma once
#include <QString>
#include <QStringList>

namespace tonvera::app {

class MainWindow;

// The file mode a file of a source group's format opens in: MP3 -> MP3TOWAV, WAV -> WAVTOMP3,
// WMA -> WMATOMP3, OGG -> OGGTOMP3. Null for a file of no source group's format.
const char* openingModeOf(const QString& path);

struct OpenFilesPlan {
    QString mode;          // the mode of the first file of a known format; empty when there is none
    QStringList files;     // absolute paths of the files of that format, in the order given
    QStringList warnings;  // one line for each file left out, naming it and why
};

// paths as given on the command line (relative to the current folder, or file: URLs).
OpenFilesPlan planOpenFiles(const QStringList& paths);

// Shows the plan's mode without its open dialog and lists its files, unchecked, as a drop would; the
// files left out are named in a note over the window (openFilesLeftOut), shown once the event loop runs.
// False when the plan has no mode (nothing else is changed then).
bool openFiles(MainWindow& window, const OpenFilesPlan& plan);

} // namespace tonvera::app
