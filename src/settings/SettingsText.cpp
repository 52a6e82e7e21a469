#include "settings/SettingsText.h"

#include <QStringList>

namespace tonvera::settings {

QList<std::pair<QString, QString>> keyValuePairs(const QString& text)
{
    QList<std::pair<QString, QString>> pairs;
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        pairs.append({pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1)});
    return pairs;
}

std::optional<int> numberIn(const QString& value, int low, int high)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= low && n <= high ? std::optional<int>(n) : std::nullopt;
}

} // namespace tonvera::settings
