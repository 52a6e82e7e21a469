#include "settings/LookupOptions.h"

#include "components/net/HttpGet.h"
#include "settings/SettingsText.h"

namespace tonvera::settings {

namespace {

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

QString addressText(const QUrl& address) { return QString::fromLatin1(address.toEncoded()); }

// The address in value when it is one the look-ups can use, else fallback.
QUrl addressOr(const QString& value, const QUrl& fallback)
{
    const QUrl address = QUrl::fromEncoded(value.toLatin1(), QUrl::StrictMode);
    return net::isWebAddress(address) ? address : fallback;
}

} // namespace

const QList<int>& offeredCoverSizes()
{
    static const QList<int> sizes{250, 500, 1200, 0};
    return sizes;
}

QString LookupOptions::toText() const
{
    const QString cover = coverPixels == NoCover ? QStringLiteral("none")
                          : coverPixels == 0     ? QStringLiteral("original")
                                                 : QString::number(coverPixels);
    return QStringLiteral("musicbrainz=%1 gnudb=%2 gnudb-address=%3 coverart=%4 cover=%5 cover-limit=%6 cover-file=%7 "
                          "ctdb=%8 ctdb-repair=%9")
        .arg(addressText(musicBrainz), onOff(useGnudb), addressText(gnudb), addressText(coverArt), cover)
        .arg(coverMegabytes)
        .arg(onOff(saveCoverFile), addressText(ctdb), onOff(ctdbRepair));
}

LookupOptions LookupOptions::fromText(const QString& text)
{
    LookupOptions options;
    const LookupOptions defaults;
    for (const auto& [key, value] : keyValuePairs(text)) {
        if (key == "musicbrainz")
            options.musicBrainz = addressOr(value, defaults.musicBrainz);
        else if (key == "gnudb")
            options.useGnudb = value == "on";
        else if (key == "gnudb-address")
            options.gnudb = addressOr(value, defaults.gnudb);
        else if (key == "coverart")
            options.coverArt = addressOr(value, defaults.coverArt);
        else if (key == "cover")
            options.coverPixels = value == "none"       ? NoCover
                                  : value == "original" ? 0
                                  : offeredCoverSizes().contains(value.toInt()) ? value.toInt()
                                                                               : defaults.coverPixels;
        else if (key == "cover-limit")
            options.coverMegabytes = numberIn(value, 1, MaxCoverMegabytes).value_or(defaults.coverMegabytes);
        else if (key == "cover-file")
            options.saveCoverFile = value == "on";
        else if (key == "ctdb")
            options.ctdb = addressOr(value, defaults.ctdb);
        else if (key == "ctdb-repair")
            options.ctdbRepair = value == "on";
    }
    return options;
}

} // namespace tonvera::settings
