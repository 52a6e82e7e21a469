// Application-wide state shared by the main window and the subsystems it drives. One instance each,
// alive for the whole run, read and written on the user-interface thread only.
#pragma once
#include "cd/RipFlags.h"   // flgStop, flgDeleteFile and strRipFile: the CD engine reads them too

#include <QString>
#include <functional>

namespace modGeneral {

extern QString strMode;     // current conversion mode code, "CDTOMP3" at start (see app/Modes.h)
extern QString strAppPath;  // the program's folder, without a trailing separator except at a root

// The folder the program file lies in, which start-up makes strAppPath. Tests give a folder of their own
// (an empty one restores the real folder).
QString programFolder();
void setProgramFolderForTesting(const QString& folder);

// Ends the program at once: leaves the application's event loop (QCoreApplication::exit(0)), so Qt
// still shuts down in order. Tests replace the ending to observe it.
void EndProgram();
void setEndProgramHandlerForTesting(std::function<void()> handler);

} // namespace modGeneral
