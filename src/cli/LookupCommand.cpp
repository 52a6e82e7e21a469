// tonvera-cli lookup: what MusicBrainz (and, when asked, gnudb) knows of a disc, as the window's release
// chooser shows it, or as JSON.
#include "cd/RipLog.h"
#include "cli/CliCommand.h"
#include "cli/DiscArgument.h"
#include "cli/TerminalText.h"
#include "components/cdrom/Drive.h"
#include "components/discid/DiscId.h"
#include "components/net/HttpGet.h"
#include "metadata/DiscLookup.h"
#include "settings/ServiceOverrides.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tonvera::cli {
namespace {

int usage(const QString& why)
{
    std::fprintf(stderr, "tonvera-cli lookup: %s\n", qPrintable(why));
    return ExitUsage;
}

int runLookup(const QStringList& args)
{
    int drive = 0;
    QString image, release;
    bool json = false;
    metadata::LookupSettings settings = metadata::LookupSettings::fromOptions(settings::ServiceOverrides::fromEnvironment(QProcessEnvironment::systemEnvironment()).appliedTo({}));
    for (int i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        if (option == "--json") {
            json = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage(QStringLiteral("'%1' needs a value").arg(option));
        const QString value = args[++i];
        if (option == "--drive") {
            bool ok = false;
            drive = value.toInt(&ok);
            if (!ok || drive < 0)
                return usage(QStringLiteral("'%1' is not a drive number").arg(value));
        } else if (option == "--image") {
            image = value;
        } else if (option == "--release") {
            if (!metadata::isMbid(value))
                return usage(QStringLiteral("'%1' is not a MusicBrainz release ID").arg(value));
            release = value;
        } else if (option == "--musicbrainz" || option == "--gnudb") {
            const QUrl url(value);
            if (!net::isWebAddress(url))
                return usage(QStringLiteral("'%1' is not an http or https address").arg(value));
            (option == "--musicbrainz" ? settings.musicBrainz : settings.gnudb) = url;
            settings.useGnudb = settings.useGnudb || option == "--gnudb";
        } else {
            return usage(QStringLiteral("unknown option '%1'").arg(option));
        }
    }
    if (!image.isEmpty() && (drive = driveOfImage(image, "lookup")) < 0)
        return ExitSomeFailed;
    cdrom::Drive disc;
    if (!disc.open(drive)) {
        std::fprintf(stderr, "tonvera-cli lookup: %s\n", qPrintable(terminalSafe(disc.errorString())));
        return ExitSomeFailed;
    }
    const discid::DiscToc toc = cd::discTocOf(disc.tracks());
    disc.close();
    const QString discId = discid::musicBrainzId(toc);
    const QString cddb = discid::hex8(discid::cddbId(toc));
    const metadata::DiscLookup lookup = metadata::lookUpDisc(toc, settings, release);

    if (json) {
        QJsonArray releases;
        for (const metadata::Release& r : lookup.releases)
            releases.append(r.toJson());
        const QJsonObject root{{"discId", discId}, {"cddb", cddb}, {"source", lookup.source},
                               {"message", lookup.message}, {"releases", releases}};
        std::fputs(terminalSafeJson(QJsonDocument(root).toJson(QJsonDocument::Indented)).constData(), stdout);
    } else {
        std::printf("Disc ID %s (MusicBrainz), %s (CDDB)\n", qPrintable(discId), qPrintable(cddb));
        int n = 0;
        for (const metadata::Release& r : lookup.releases) {
            std::printf("%d. %s\n", ++n, qPrintable(terminalSafe(r.summary())));
            if (!r.id.isEmpty())
                std::printf("   release %s\n", qPrintable(terminalSafe(r.id)));
            for (const metadata::ReleaseTrack& t : r.tracks) {
                const QString artist = t.artist != r.artist && !t.artist.isEmpty() ? QStringLiteral(" \u2013 ") + t.artist : QString();
                std::printf("   %02d %s\n", t.number, qPrintable(terminalSafe(t.title + artist)));
            }
        }
    }
    if (lookup.releases.isEmpty()) {
        std::fprintf(stderr, "tonvera-cli lookup: %s\n", qPrintable(terminalSafe(lookup.message)));
        return ExitSomeFailed;
    }
    return ExitOk;
}

const CliRegistration registration{
    "lookup", "lookup [--drive N | --image FILE.cue] [--json] [--release MBID] [--musicbrainz URL] [--gnudb URL]",
    "the releases MusicBrainz (or gnudb) knows of a disc; exit 1 when none", &runLookup};

} // namespace
} // namespace tonvera::cli
