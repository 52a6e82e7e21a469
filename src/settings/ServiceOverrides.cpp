#include "settings/ServiceOverrides.h"

namespace tonvera::settings {

namespace {

constexpr const char* MusicBrainzVariable = "TONVERA_MUSICBRAINZ_ADDRESS";
constexpr const char* GnudbVariable = "TONVERA_GNUDB_ADDRESS";
constexpr const char* CoverArtVariable = "TONVERA_COVERART_ADDRESS";
constexpr const char* AccurateRipVariable = "TONVERA_ACCURATERIP_ADDRESS";
constexpr const char* CtdbVariable = "TONVERA_CTDB_ADDRESS";

} // namespace

ServiceOverrides ServiceOverrides::fromEnvironment(const QProcessEnvironment& environment)
{
    const auto value = [&](const char* name) { return environment.value(QString::fromLatin1(name)); };
    ServiceOverrides overrides;
    overrides.musicBrainz = QUrl(value(MusicBrainzVariable));
    overrides.gnudb = QUrl(value(GnudbVariable));
    overrides.coverArt = QUrl(value(CoverArtVariable));
    overrides.accurateRip = value(AccurateRipVariable);
    overrides.ctdb = value(CtdbVariable);
    return overrides;
}

QStringList ServiceOverrides::names() const
{
    QStringList set;
    const std::pair<bool, const char*> all[] = {
        {!musicBrainz.isEmpty(), MusicBrainzVariable}, {!gnudb.isEmpty(), GnudbVariable},
        {!coverArt.isEmpty(), CoverArtVariable},       {!accurateRip.isEmpty(), AccurateRipVariable},
        {!ctdb.isEmpty(), CtdbVariable},
    };
    for (const auto& [isSet, name] : all)
        if (isSet)
            set << QString::fromLatin1(name);
    return set;
}

LookupOptions ServiceOverrides::appliedTo(LookupOptions options) const
{
    if (!musicBrainz.isEmpty())
        options.musicBrainz = musicBrainz;
    if (!gnudb.isEmpty())
        options.gnudb = gnudb;
    if (!coverArt.isEmpty())
        options.coverArt = coverArt;
    return options;
}

} // namespace tonvera::settings
