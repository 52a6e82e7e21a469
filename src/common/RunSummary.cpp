/*
 * Formats a run's elapsed time and the closing summary built from its RunSummary.
 */
#include "common/RunSummary.h"

#include <QDir>

namespace tonvera {

QString elapsedText(qint64 milliseconds)
{
    // Rounds to the nearest second and treats negative values as 0: 1499 ms gives 1 s, and 1500 ms
    // gives 2 s.
    const qint64 seconds = (qMax<qint64>(milliseconds, 0) + 500) / 1000;
    const QLatin1Char zero('0');
    // Example: 3723 s gives "1:02:03". Below an hour the minutes are not padded, so 725 s gives
    // "12:05".
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
}

QString summaryText(const RunSummary& s)
{
    const QString files = s.written.size() == 1 ? QStringLiteral("1 file written")
                                                : QStringLiteral("%1 files written").arg(s.written.size());
    QString text = s.stopped ? QStringLiteral("Stopped after %1: %2.").arg(elapsedText(s.elapsedMs), files)
                             : QStringLiteral("%1 in %2.").arg(files, elapsedText(s.elapsedMs));
    // The folder line appears only when something was written.
    if (!s.written.isEmpty() && !s.folder.isEmpty())
        text += QStringLiteral("\nFolder: %1").arg(QDir::toNativeSeparators(s.folder));
    if (!s.failures.isEmpty())
        text += QStringLiteral("\n%1 failed:\n").arg(s.failures.size()) + s.failures.join(QLatin1Char('\n'));
    return text;
}

} // namespace tonvera
