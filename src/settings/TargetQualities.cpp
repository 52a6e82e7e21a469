#include "settings/TargetQualities.h"

#include "settings/SettingsText.h"

namespace tonvera::settings {

namespace {

QString optionalText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QStringLiteral("default");
}

} // namespace

QString TargetQualities::toText() const
{
    return QStringLiteral("mp3=%1 ogg=%2 wma=%3 flac=%4 opus=%5 aac=%6 m4a=%7")
        .arg(mp3Vbr ? QStringLiteral("V%1").arg(*mp3Vbr) : optionalText(mp3BitRate), optionalText(oggBitRate),
             optionalText(wmaProfile))
        .arg(flacLevel).arg(opusBitRate).arg(aacBitRate)
        .arg(m4aLossless ? QStringLiteral("alac") : QStringLiteral("aac"));
}

TargetQualities TargetQualities::fromText(const QString& text)
{
    TargetQualities q;
    const TargetQualities defaults;
    for (const auto& [key, value] : keyValuePairs(text)) {
        if (key == "mp3" && value.startsWith(QLatin1Char('V'), Qt::CaseInsensitive))
            q.mp3Vbr = numberIn(value.mid(1), 0, 9);
        else if (key == "mp3")
            q.mp3BitRate = numberIn(value, 8, 320);
        else if (key == "ogg")
            q.oggBitRate = numberIn(value, 32, 500);
        else if (key == "wma")
            q.wmaProfile = numberIn(value, 0, 99);
        else if (key == "flac")
            q.flacLevel = numberIn(value, 0, 8).value_or(defaults.flacLevel);
        else if (key == "opus")
            q.opusBitRate = numberIn(value, 6, 256).value_or(defaults.opusBitRate);
        else if (key == "aac")
            q.aacBitRate = numberIn(value, 32, 320).value_or(defaults.aacBitRate);
        else if (key == "m4a")
            q.m4aLossless = value == "alac";
    }
    return q;
}

} // namespace tonvera::settings
