#include "metadata/DiscLookup.h"

#include "components/net/HttpGet.h"
#include "metadata/Cddb.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace tonvera::metadata {

namespace {

const QByteArray UserAgent = QByteArrayLiteral("Tonvera/" TONVERA_VERSION " ( https://tonvera.org )");

// MusicBrainz allows one request a second from a program: the next waits for its turn.
void awaitMusicBrainzTurn(const std::function<bool()>& cancelled)
{
    static std::mutex lock;
    static std::chrono::steady_clock::time_point last;
    std::lock_guard guard(lock);
    const auto turn = last + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < turn && !(cancelled && cancelled()))
        QThread::msleep(20);
    last = std::chrono::steady_clock::now();
}

net::HttpLimits limitsOf(const LookupSettings& settings, qint64 maxBytes = 4 << 20)
{
    net::HttpLimits limits;
    limits.timeoutMs = settings.timeoutMs;
    limits.maxBytes = maxBytes;
    limits.cancelled = settings.cancelled;
    limits.userAgent = UserAgent;
    return limits;
}

// Why an exchange gave nothing usable, or empty when it gave a 2xx answer. Like every message here, a
// clause without a full stop of its own (the network's sentence loses its stop), which callers end or
// continue.
QString failureOf(const QString& service, const net::HttpResult& result)
{
    if (!result.answered) {
        QString why = result.error;
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        return QStringLiteral("%1 could not be asked: %2").arg(service, why);
    }
    if (!result.ok())
        return QStringLiteral("%1 answered with HTTP status %2").arg(service).arg(result.status);
    return {};
}

DiscLookup askMusicBrainz(const discid::DiscToc& toc, const LookupSettings& settings, const QString& releaseId)
{
    DiscLookup lookup;
    const QString discId = discid::musicBrainzId(toc);
    int audioTracks = 0;
    for (const discid::TocTrack& t : toc.tracks)
        audioTracks += t.isAudio ? 1 : 0;
    const QUrl url = releaseId.isEmpty() ? discIdLookupUrl(settings.musicBrainz, discId)
                                         : releaseLookupUrl(settings.musicBrainz, releaseId);
    if (releaseId.isEmpty() && discId.isEmpty()) {
        lookup.message = QStringLiteral("the disc has no audio track to look up");
        return lookup;
    }
    awaitMusicBrainzTurn(settings.cancelled);
    const net::HttpResult result = net::httpGet(url, limitsOf(settings));
    if (result.answered && result.status == 404) {   // no release holds this disc (or no such release)
        lookup.message = releaseId.isEmpty() ? QStringLiteral("MusicBrainz knows no release of this disc")
                                             : QStringLiteral("MusicBrainz knows no release %1").arg(releaseId);
        return lookup;
    }
    if (const QString why = failureOf(QStringLiteral("MusicBrainz"), result); !why.isEmpty()) {
        lookup.message = why;
        return lookup;
    }
    const ReleaseAnswer answer = releaseId.isEmpty() ? parseDiscIdAnswer(result.body, discId)
                                                     : parseReleaseAnswer(result.body, discId, audioTracks);
    if (!answer.error.isEmpty()) {
        lookup.message = QStringLiteral("MusicBrainz's answer could not be read: %1").arg(answer.error);
        return lookup;
    }
    lookup.releases = answer.releases;
    if (lookup.releases.isEmpty())
        lookup.message = QStringLiteral("MusicBrainz knows no release of this disc");
    else
        lookup.source = QStringLiteral("MusicBrainz");
    return lookup;
}

// A query's answer may list thousands of matches: gnudb's look-up reads the first few, and it ends,
// query and reads together, within twice one request's time.
constexpr int MaxGnudbEntries = 10;

DiscLookup askGnudb(const discid::DiscToc& toc, const LookupSettings& settings)
{
    DiscLookup lookup;
    const QDeadlineTimer deadline(2 * qint64(settings.timeoutMs));
    std::vector<uint32_t> offsets;
    for (const discid::TocTrack& t : toc.tracks)
        offsets.push_back(t.start + 150);
    const uint32_t seconds = (toc.leadOut + 150) / 75;
    const net::HttpResult query = net::httpGet(cddbQueryUrl(settings.gnudb, discid::cddbId(toc), offsets, seconds),
                                               limitsOf(settings));
    if (const QString why = failureOf(QStringLiteral("gnudb"), query); !why.isEmpty()) {
        lookup.message = why;
        return lookup;
    }
    const CddbAnswer matches = parseCddbQuery(query.body);
    if (!matches.error.isEmpty() || matches.matches.isEmpty()) {
        lookup.message = matches.error.isEmpty() ? QStringLiteral("gnudb knows no entry of this disc")
                                                 : QStringLiteral("gnudb: %1").arg(matches.error);
        return lookup;
    }
    const qsizetype entries = std::min<qsizetype>(matches.matches.size(), MaxGnudbEntries);
    for (qsizetype k = 0; k < entries; ++k) {
        if (deadline.hasExpired()) {
            lookup.message = QStringLiteral("gnudb: the look-up ended after %1 seconds, with %2 of its %3 entries read")
                                 .arg(2 * settings.timeoutMs / 1000.0).arg(k).arg(entries);
            break;
        }
        net::HttpLimits limits = limitsOf(settings);
        limits.timeoutMs = int(std::min<qint64>(limits.timeoutMs, std::max<qint64>(1, deadline.remainingTime())));
        const net::HttpResult read = net::httpGet(cddbReadUrl(settings.gnudb, matches.matches[k]), limits);
        if (const QString why = failureOf(QStringLiteral("gnudb"), read); !why.isEmpty()) {
            lookup.message = why;
            continue;
        }
        const ReleaseAnswer entry = parseCddbRead(read.body);
        lookup.releases += entry.releases;
        if (!entry.error.isEmpty())
            lookup.message = QStringLiteral("gnudb: %1").arg(entry.error);
    }
    if (!lookup.releases.isEmpty()) {
        lookup.source = QStringLiteral("gnudb");
        lookup.message.clear();
    }
    return lookup;
}

} // namespace

LookupSettings LookupSettings::fromOptions(const settings::LookupOptions& options)
{
    LookupSettings settings;
    settings.musicBrainz = options.musicBrainz;
    settings.useGnudb = options.useGnudb;
    settings.gnudb = options.gnudb;
    settings.coverArt = options.coverArt;
    settings.coverPixels = qMax(0, options.coverPixels);
    return settings;
}

DiscLookup lookUpDisc(const discid::DiscToc& toc, const LookupSettings& settings, const QString& releaseId)
{
    if (!releaseId.isEmpty() && !isMbid(releaseId)) {
        DiscLookup refused;
        refused.message = QStringLiteral("\"%1\" is not a MusicBrainz release ID").arg(releaseId);
        return refused;
    }
    DiscLookup lookup = askMusicBrainz(toc, settings, releaseId);
    if (lookup.releases.isEmpty() && releaseId.isEmpty() && settings.useGnudb) {
        DiscLookup fallBack = askGnudb(toc, settings);
        if (!fallBack.releases.isEmpty())
            return fallBack;
        lookup.message += QStringLiteral("; ") + fallBack.message;
    }
    return lookup;
}

Cover fetchFrontCover(const QString& releaseId, qint64 maxBytes, const LookupSettings& settings)
{
    Cover cover;
    if (!isMbid(releaseId)) {
        cover.error = QStringLiteral("\"%1\" is not a MusicBrainz release ID").arg(releaseId);
        return cover;
    }
    QUrl url = settings.coverArt;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int pixels = settings.coverPixels;
    const QString size = pixels == 250 || pixels == 500 || pixels == 1200 ? QStringLiteral("-%1").arg(pixels) : QString();
    url.setPath(path + QStringLiteral("/release/") + releaseId + QStringLiteral("/front") + size);
    const net::HttpResult result = net::httpGet(url, limitsOf(settings, maxBytes));
    if (result.answered && result.status == 404)
        return cover;   // the release has no front cover
    if (const QString why = failureOf(QStringLiteral("The Cover Art Archive"), result); !why.isEmpty()) {
        cover.error = why;
        return cover;
    }
    if (result.body.startsWith("\xFF\xD8\xFF"))
        cover.mimeType = QStringLiteral("image/jpeg");
    else if (result.body.startsWith("\x89PNG\r\n\x1A\n"))
        cover.mimeType = QStringLiteral("image/png");
    else {
        cover.error = QStringLiteral("The Cover Art Archive's answer is no JPEG or PNG picture");
        return cover;
    }
    cover.data = result.body;
    return cover;
}

} // namespace tonvera::metadata
