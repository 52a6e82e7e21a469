// Looks a disc up on the network: MusicBrainz by its disc ID (or one release by its MBID), then, when
// MusicBrainz knows nothing and gnudb is asked for, gnudb by the CDDB ID; and a release's front cover from
// the Cover Art Archive. Every call blocks until the answers are in or a limit is hit: run it on a worker.
// MusicBrainz is asked at most once a second across the program, with the User-Agent its service requires.
// Nothing here throws or writes a file; every failure is a clause for the user, without a full stop of its own.
#pragma once
#include "components/discid/DiscId.h"
#include "metadata/Releases.h"
#include "settings/LookupOptions.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace tonvera::metadata {

struct LookupSettings {
    // The public services (settings::LookupOptions holds their addresses).
    QUrl musicBrainz = settings::LookupOptions().musicBrainz;
    bool useGnudb = false;
    QUrl gnudb = settings::LookupOptions().gnudb;
    QUrl coverArt = settings::LookupOptions().coverArt;
    int coverPixels = 1200;                // the cover's size: 250, 500 or 1200 pixels, 0 for the original
    int timeoutMs = 20000;                 // each request, from asking to the last byte
    std::function<bool()> cancelled;       // polled while waiting (may be empty)

    // The options' addresses, gnudb choice and cover size.
    static LookupSettings fromOptions(const settings::LookupOptions& options);
};

struct DiscLookup {
    QList<Release> releases;   // the releases that hold the disc, best first as the server lists them
    QString source;            // "MusicBrainz" or "gnudb"; empty when none answered with a release
    QString message;           // when there is no release: why ("no release of this disc is known", the
                               // network's failure...); a rip goes on with what the disc says
};

// releaseId: look up that release only (an MBID; anything else is refused with a message).
DiscLookup lookUpDisc(const discid::DiscToc& toc, const LookupSettings& settings, const QString& releaseId = {});

struct Cover {
    QByteArray data;           // JPEG or PNG; empty when there is none
    QString mimeType;          // "image/jpeg", "image/png"
    QString error;             // why there is none (no cover is no error: data and error both empty)
};

// The release's front cover in the settings' size, at most maxBytes: a larger one is refused, not cut.
Cover fetchFrontCover(const QString& releaseId, qint64 maxBytes, const LookupSettings& settings);

} // namespace tonvera::metadata
