#include "components/audioinfo/LengthText.h"

#include <cmath>

namespace tonvera {

QString LengthText(qint64 ms)
{
    const qint64 minutes = ms / 60000;
    const qint64 seconds = qint64(std::nearbyint(double(ms) / 1000.0)) % 60;  // default rounding: halves to even
    return QStringLiteral("%1:%2 Min").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
}

} // namespace tonvera
