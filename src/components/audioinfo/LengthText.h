#pragma once
#include <QString>

namespace tonvera {

// A playing time as the track list shows it: the length rounded to whole seconds (halves to even), then
// the minutes (at least two digits), ":", the seconds within the minute (two digits). 205000 -> "03:25";
// 59700 -> "01:00" (a length that rounds up to a full minute shows that minute, not the one before).
QString minutesSeconds(qint64 ms);

// The same as the file list shows it, followed by " Min": 185000 -> "03:05 Min".
QString lengthText(qint64 ms);

} // namespace tonvera
