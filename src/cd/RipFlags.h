// Application-wide state of CD extraction, on the user-interface thread only.
#pragma once
#include <QString>

namespace modGeneral {

extern bool flgStop;        // a Cancel ends the track in hand and the run; cleared by StartConvert and per track
extern bool flgDeleteFile;  // the cancelled extraction's unfinished file is to be deleted
extern QString strRipFile;  // the file being extracted

} // namespace modGeneral
