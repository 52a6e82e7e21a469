/*
 * Formats a millisecond length as zero-padded minutes and seconds, rounding halves to even first;
 * lengthText appends the unit.
 */
#include "components/audioinfo/LengthText.h"

#include <cmath>

namespace tonvera {

QString minutesSeconds(qint64 ms)
{
    const auto seconds = qint64(std::nearbyint(double(ms) / 1000.0));  // default rounding: halves to even
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString lengthText(qint64 ms) { return minutesSeconds(ms) + QStringLiteral(" Min"); }

} // namespace tonvera
