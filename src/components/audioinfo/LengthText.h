#pragma once
#include <QString>

namespace tonvera {

// A playing time as the file list shows it: whole minutes (at least two digits), ":", the seconds
// within the minute (two digits), " Min". Minutes are ms / 60000 truncated; seconds are ms / 1000
// rounded to the nearest whole number (halves to even), modulo 60. 185000 -> "03:05 Min".
QString LengthText(qint64 ms);

} // namespace tonvera
