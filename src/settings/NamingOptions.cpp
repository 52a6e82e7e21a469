#include "settings/NamingOptions.h"

#include "settings/SettingsText.h"

namespace tonvera::settings {

QString defaultNameTemplate() { return QStringLiteral("%track% %title%"); }

const QStringList& offeredNameTemplates()
{
    static const QStringList templates{defaultNameTemplate(), QStringLiteral("%albumartist%/%album%/%track% %title%")};
    return templates;
}

QString NamingOptions::ripNameTemplate() const { return nameTemplate.isEmpty() ? defaultNameTemplate() : nameTemplate; }

namespace {

const QStringList& replayGainWords()
{
    static const QStringList words{QStringLiteral("off"), QStringLiteral("track"), QStringLiteral("album")};
    return words;
}

const QString nameKey = QStringLiteral("name=");

} // namespace

QString NamingOptions::toText() const
{
    // A line break cannot be kept in a line; a template never holds one (the options' box is one line).
    QString name = nameTemplate;
    name.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return QStringLiteral("replaygain=%1 tree=%2 %3%4")
        .arg(replayGainWords().value(int(replayGain)), keepTree ? QStringLiteral("on") : QStringLiteral("off"), nameKey, name);
}

NamingOptions NamingOptions::fromText(const QString& text)
{
    NamingOptions options;
    const qsizetype nameAt = text.indexOf(QLatin1Char(' ') + nameKey);
    const bool startsWithName = text.startsWith(nameKey);
    if (nameAt >= 0 || startsWithName)
        options.nameTemplate = text.mid(startsWithName ? nameKey.size() : nameAt + 1 + nameKey.size()).trimmed();
    for (const auto& [key, value] : keyValuePairs(startsWithName ? QString() : text.left(nameAt))) {
        if (key == "replaygain")
            options.replayGain = ReplayGainMode(qMax(0, int(replayGainWords().indexOf(value))));
        else if (key == "tree")
            options.keepTree = value == "on";
    }
    return options;
}

} // namespace tonvera::settings
