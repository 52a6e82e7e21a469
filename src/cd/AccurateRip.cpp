/*
 * Parses AccurateRip entries and grades ripped tracks against them. lookUpAccurateRip gets the
 * entry's bytes from a saved file or from an HTTP GET capped at MaxAccurateRipEntryBytes, hands
 * them to parseAccurateRip, and keeps only the pressings whose three disc IDs and audio track
 * count equal the disc's. matchAccurateRip then weighs one track's v1 and v2 checksums over those
 * pressings, and accurateRipText words the result.
 */
#include "cd/AccurateRip.h"

#include "components/net/HttpGet.h"

#include <QFile>
#include <QUrl>

namespace tonvera::cd {

namespace {

// Reads four bytes from at as an unsigned little-endian value; the caller keeps at + 3 inside b.
// For example, bytes 01 02 00 00 give 0x201, which is 513.
uint32_t le32(const QByteArray& b, qsizetype at)
{
    return uint32_t(uchar(b[at])) | uint32_t(uchar(b[at + 1])) << 8 | uint32_t(uchar(b[at + 2])) << 16
         | uint32_t(uchar(b[at + 3])) << 24;
}

// A pressing's header is the count byte plus three 32-bit IDs (1 + 12 = 13); each track is a
// confidence byte plus two 32-bit checksums (1 + 8 = 9).
constexpr qsizetype HeaderBytes = 13;
constexpr qsizetype TrackBytes = 9;

} // namespace

bool parseAccurateRip(const QByteArray& bytes, std::vector<AccurateRipPressing>* pressings, QString* why)
{
    pressings->clear();
    for (qsizetype at = 0; at < bytes.size();) {
        const int count = uchar(bytes[at]);
        // This check comes before any le32 read. A pressing of 10 tracks needs 13 + 90 = 103 bytes
        // from at. A zero track count is refused as well.
        if (count == 0 || at + HeaderBytes + count * TrackBytes > bytes.size()) {
            *why = QStringLiteral("The AccurateRip entry ends inside a pressing (byte %1 of %2).").arg(at).arg(bytes.size());
            return false;
        }
        // The IDs follow the count byte at offsets 1, 5 and 9, in the order id1, id2, cddb.
        AccurateRipPressing p{le32(bytes, at + 1), le32(bytes, at + 5), le32(bytes, at + 9), {}};
        for (int t = 0; t < count; ++t) {
            const qsizetype e = at + HeaderBytes + t * TrackBytes;
            p.tracks.push_back({uchar(bytes[e]), le32(bytes, e + 1), le32(bytes, e + 5)});
        }
        pressings->push_back(std::move(p));
        // The next pressing starts right after this one's tracks, so a well-formed entry ends the
        // loop exactly at bytes.size().
        at += HeaderBytes + count * TrackBytes;
    }
    if (pressings->empty()) {
        *why = QStringLiteral("The AccurateRip entry is empty.");
        return false;
    }
    return true;
}

AccurateRipLookup lookUpAccurateRip(const discid::AccurateRipIds& ids, const AccurateRipSource& source)
{
    AccurateRipLookup lookup;
    QByteArray bytes;
    if (!source.responseFile.isEmpty()) {
        lookup.where = source.responseFile;
        QFile file(source.responseFile);
        if (!file.open(QIODevice::ReadOnly)) {
            lookup.why = QStringLiteral("%1 cannot be read: %2").arg(source.responseFile, file.errorString());
            return lookup;
        }
        // The size is checked before readAll, so an oversized file is never loaded.
        if (file.size() > MaxAccurateRipEntryBytes) {
            lookup.why = QStringLiteral("%1 holds %2 bytes, more than an AccurateRip entry can (%3 bytes)")
                             .arg(source.responseFile).arg(file.size()).arg(MaxAccurateRipEntryBytes);
            return lookup;
        }
        bytes = file.readAll();
    } else {
        QString address = source.address;
        // Trailing slashes are trimmed so the joined address has exactly one separator before
        // ids.path().
        while (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        lookup.where = address + QLatin1Char('/') + ids.path();
        if (source.beforeRequest && !source.beforeRequest()) {
            lookup.why = QStringLiteral("the database was not asked");
            return lookup;
        }
        net::HttpLimits limits;
        limits.cancelled = source.cancelled;
        limits.timeoutMs = source.timeoutMs;
        limits.maxBytes = MaxAccurateRipEntryBytes;
        const net::HttpResult http = net::httpGet(QUrl(lookup.where), limits);
        // An answered 404 is NotInDatabase rather than Unavailable.
        if (http.answered && http.status == 404) {
            lookup.outcome = AccurateRipLookup::NotInDatabase;
            return lookup;
        }
        if (!http.ok()) {
            lookup.why = http.answered  ? QStringLiteral("the database answered HTTP %1").arg(http.status)
                       : http.reached ? QStringLiteral("the database's answer cannot be used: ") + http.error
                                      : QStringLiteral("no network: ") + http.error;
            return lookup;
        }
        bytes = http.body;
    }
    // An empty file or body is NotInDatabase, not a parse error.
    if (bytes.isEmpty()) {
        lookup.outcome = AccurateRipLookup::NotInDatabase;
        return lookup;
    }
    std::vector<AccurateRipPressing> pressings;
    // A parse failure leaves outcome Unavailable, with why filled in by parseAccurateRip.
    if (!parseAccurateRip(bytes, &pressings, &lookup.why))
        return lookup;
    for (AccurateRipPressing& p : pressings) {
        if (p.id1 == ids.id1 && p.id2 == ids.id2 && p.cddb == ids.cddb && p.tracks.size() == size_t(ids.audioTracks))
            lookup.pressings.push_back(std::move(p));
        else
            ++lookup.otherPressings;
    }
    if (lookup.pressings.empty()) {
        // front() is valid because a successful parse holds at least one pressing. None was moved
        // out either, since lookup.pressings is empty.
        const AccurateRipPressing& other = pressings.front();
        lookup.why = QStringLiteral("the answer holds %1 pressing(s) of another disc and none of this one "
                                    "(the first: %2 tracks, disc IDs %3-%4-%5; this disc: %6 tracks, %7-%8-%9)")
                         .arg(lookup.otherPressings).arg(other.tracks.size())
                         .arg(discid::hex8(other.id1), discid::hex8(other.id2), discid::hex8(other.cddb))
                         .arg(ids.audioTracks)
                         .arg(discid::hex8(ids.id1), discid::hex8(ids.id2), discid::hex8(ids.cddb));
        return lookup;
    }
    lookup.outcome = AccurateRipLookup::Found;
    return lookup;
}

AccurateRipMatch matchAccurateRip(const AccurateRipLookup& lookup, size_t position, uint32_t v1, uint32_t v2)
{
    AccurateRipMatch match;
    // An Unavailable lookup grades nothing, so the status stays NotChecked.
    if (lookup.outcome == AccurateRipLookup::Unavailable)
        return match;
    // A Found lookup whose pressings all lack this position also ends as NotInDatabase.
    match.status = AccurateRipMatch::NotInDatabase;
    for (const AccurateRipPressing& p : lookup.pressings) {
        if (position >= p.tracks.size())
            continue;
        const AccurateRipPressing::Track& t = p.tracks[position];
        // A zero confidence only upgrades NotInDatabase. It never replaces NotAccurate or
        // Accurate.
        if (t.confidence == 0) {
            if (match.status == AccurateRipMatch::NotInDatabase)
                match.status = AccurateRipMatch::ZeroConfidence;
            continue;
        }
        // v2 is tested first, so a checksum equal to both counts as version 2.
        const int version = t.crc == v2 ? 2 : t.crc == v1 ? 1 : 0;
        if (version == 0) {
            // Accurate is sticky: a later mismatch does not downgrade it. bestOther counts only
            // the mismatches seen before any match.
            if (match.status != AccurateRipMatch::Accurate) {
                match.status = AccurateRipMatch::NotAccurate;
                match.bestOther = std::max(match.bestOther, t.confidence);
            }
        } else if (match.status != AccurateRipMatch::Accurate || t.confidence > match.confidence) {
            match.status = AccurateRipMatch::Accurate;
            match.confidence = t.confidence;
            match.version = version;
        }
    }
    return match;
}

QString accurateRipText(const AccurateRipMatch& match)
{
    switch (match.status) {
    case AccurateRipMatch::Accurate:
        return QStringLiteral("accurate (confidence %1, v%2)").arg(match.confidence).arg(match.version);
    case AccurateRipMatch::NotInDatabase: return QStringLiteral("not in database");
    case AccurateRipMatch::ZeroConfidence: return QStringLiteral("in database with confidence 0 only");
    case AccurateRipMatch::NotAccurate: return QStringLiteral("NOT accurate");
    case AccurateRipMatch::NotChecked: break;
    }
    // NotChecked lands here, and so does any value outside the enum.
    return QStringLiteral("not checked");
}

} // namespace tonvera::cd
