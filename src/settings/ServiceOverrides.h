// Addresses that stand in for the public services (a mirror, a test server). The front ends name them
// from their process environment (TONVERA_MUSICBRAINZ_ADDRESS, TONVERA_GNUDB_ADDRESS,
// TONVERA_COVERART_ADDRESS, TONVERA_ACCURATERIP_ADDRESS, TONVERA_CTDB_ADDRESS) and put them into the
// requests they build; engines take their addresses from those requests alone.
#pragma once
#include "settings/LookupOptions.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tonvera::settings {

struct ServiceOverrides {
    QUrl musicBrainz, gnudb, coverArt;   // empty: the address the options give
    QString accurateRip, ctdb;           // empty: the public database

    // The variables above that environment sets (an empty value counts as unset).
    static ServiceOverrides fromEnvironment(const QProcessEnvironment& environment);
    // The names of the variables set, for the windows that show which addresses are overridden.
    QStringList names() const;
    // options with each address that is overridden replaced.
    LookupOptions appliedTo(LookupOptions options) const;
    // override when set, else fallback.
    static QString orDefault(const QString& override, const char* fallback)
    {
        return override.isEmpty() ? QString::fromLatin1(fallback) : override;
    }
};

} // namespace tonvera::settings
