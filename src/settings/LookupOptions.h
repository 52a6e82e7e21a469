// What the window's disc look-ups ask and what its rips do with a release's cover, as the options
// window's Look-up... offers it and the settings file keeps it (its fifth line). The addresses are the
// public services unless the user chose others; a front end may override them (ServiceOverrides).
#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tonvera::settings {

struct LookupOptions {
    static constexpr int NoCover = -1;           // coverPixels: no cover is fetched
    static constexpr int MaxCoverMegabytes = 100;

    QUrl musicBrainz{QStringLiteral("https://musicbrainz.org")};
    bool useGnudb = false;                       // ask gnudb when MusicBrainz knows nothing
    QUrl gnudb{QStringLiteral("https://gnudb.gnudb.org/~cddb/cddb.cgi")};
    QUrl coverArt{QStringLiteral("https://coverartarchive.org")};
    int coverPixels = 1200;                      // 250, 500 or 1200; 0 the original size; or NoCover
    int coverMegabytes = 10;                     // a larger cover is refused; 1..MaxCoverMegabytes
    bool saveCoverFile = false;                  // cover.jpg beside the ripped tracks as well
    QUrl ctdb{QStringLiteral("http://db.cuetools.net")};   // the CUETools database rips are checked against
    bool ctdbRepair = false;                     // a rip that differs is mended from the database's parity

    bool operator==(const LookupOptions&) const = default;

    // "musicbrainz=URL gnudb=off gnudb-address=URL coverart=URL cover=1200 cover-limit=10 cover-file=off
    // ctdb=URL ctdb-repair=off"
    // (addresses percent-encoded); fromText reads what toText writes, and takes a missing, unknown or
    // out-of-range value, or an address that is not http or https, as its default.
    QString toText() const;
    static LookupOptions fromText(const QString& text);
};

// The cover sizes offered, in pixels: 250, 500, 1200, 0 (the original size).
const QList<int>& offeredCoverSizes();

} // namespace tonvera::settings
