// Application-wide state of CD extraction, on the user-interface thread only.
#pragma once
#include <QString>

namespace modGeneral {

inline bool flgStop = false;        // a Cancel ends the track in hand and the run
inline bool flgDeleteFile = false;  // the user asked for the unfinished file to be deleted
inline QString strRipFile;          // the file being extracted

} // namespace modGeneral
