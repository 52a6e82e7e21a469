#include "settings/ReadOptions.h"

#include "settings/SettingsText.h"

namespace tonvera::settings {

QString ReadOptions::toText() const
{
    return QStringLiteral("read=%1 offset=%2").arg(secure ? QStringLiteral("secure") : QStringLiteral("burst")).arg(offsetSamples);
}

ReadOptions ReadOptions::fromText(const QString& text)
{
    ReadOptions options;
    for (const auto& [key, value] : keyValuePairs(text)) {
        if (key == "read")
            options.secure = value != "burst";
        else if (key == "offset")
            options.offsetSamples = numberIn(value, -MaxOffsetSamples, MaxOffsetSamples).value_or(0);
    }
    return options;
}

} // namespace tonvera::settings
