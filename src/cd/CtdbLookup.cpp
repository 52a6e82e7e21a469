/*
 * Asks the CUETools database about a disc and checks a rip against its answer. The table of
 * contents becomes both the lookup address and a SHA-1 based ID over its audio layout. The XML
 * answer is parsed under caps on size, entry count and attribute length, and each entry yields its
 * toc, CRCs and first syndrome column. lookUpCtdb drops entries whose ID differs from the disc's
 * and orders the rest by confidence; matchCtdb then sums the confidence of entries that agree with
 * a track's or the disc's CRC. An entry's parity file is fetched by byte range and checked against
 * the entry's syndrome before its syndromes are handed out.
 */
#include "cd/CtdbLookup.h"

#include "components/net/HttpGet.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>

namespace tonvera::cd {

namespace {

// 4 << 20 is 4194304 bytes; the same cap bounds both the HTTP download and parseCtdbAnswer.
// MaxTracks bounds TOC strings and sets the padded length of the text hashed by ctdbTocId.
constexpr qsizetype MaxAnswerBytes = 4 << 20;
constexpr size_t MaxEntries = 1000;
constexpr int MaxTracks = 100;
constexpr qsizetype MaxAttributeChars = 2048;

// The audio tracks' places in the table of contents, and the frame after the last one's audio.
struct AudioSpan {
    // Indices into toc.tracks, not track numbers.
    std::vector<size_t> tracks;
    uint32_t end = 0;
};

// The end is the next track's start when that track is audio, SessionGap frames before it when it
// is data, or the lead-out when no track follows. Example: audio at 0 and 20000, data at 50000
// gives an end of 50000 - SessionGap, floored at 0.
AudioSpan audioSpan(const discid::DiscToc& toc)
{
    AudioSpan span;
    for (size_t i = 0; i < toc.tracks.size(); ++i)
        if (toc.tracks[i].isAudio)
            span.tracks.push_back(i);
    if (span.tracks.empty())
        return span;
    const size_t last = span.tracks.back();
    if (last + 1 < toc.tracks.size()) {
        const discid::TocTrack& next = toc.tracks[last + 1];
        const uint32_t gap = next.isAudio ? 0 : discid::DiscToc::SessionGap;
        span.end = next.start > gap ? next.start - gap : 0;
    } else {
        span.end = toc.leadOut;
    }
    // Raising the end to the first audio track's start keeps end - first from wrapping below zero
    // in ctdbAudio and ctdbTocId.
    span.end = std::max(span.end, toc.tracks[span.tracks.front()].start);
    return span;
}

bool parseHex32(QStringView text, uint32_t* value)
{
    // At most 8 hex digits, so the value fits in 32 bits; empty text is refused.
    if (text.isEmpty() || text.size() > 8)
        return false;
    bool ok = false;
    *value = text.toUInt(&ok, 16);
    return ok;
}

bool decodeBase64(QStringView text, QByteArray* bytes)
{
    if (text.size() > MaxAttributeChars)
        return false;
    // The length is checked before decoding; aborting on errors makes stray characters fail
    // instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return false;
    *bytes = std::move(decoded.decoded);
    return true;
}

// One <entry>; false, with why, when an attribute it needs is missing or does not parse.
bool parseEntry(const QXmlStreamAttributes& a, int number, CtdbEntry* entry, QString* why)
{
    // number is the entry's 1-based place among the <entry> elements and appears only in the
    // message.
    const auto fail = [&](const QString& what) {
        *why = QStringLiteral("Entry %1 of the CTDB answer %2.").arg(number).arg(what);
        return false;
    };
    for (const QXmlStreamAttribute& attribute : a)
        if (attribute.value().size() > MaxAttributeChars)
            return fail(QStringLiteral("has a %1 of %2 characters").arg(attribute.name()).arg(attribute.value().size()));
    // toc is not required here because parseCtdbAnswer skips entries without one.
    for (const char* name : {"id", "crc32", "confidence", "npar", "stride"})
        if (!a.hasAttribute(QLatin1String(name)))
            return fail(QStringLiteral("lacks its %1").arg(QLatin1String(name)));

    QString why2;
    if (!parseCtdbToc(a.value(QLatin1String("toc")).toString(), &entry->toc, &why2))
        return fail(QStringLiteral("has a toc that is none (%1)").arg(why2));
    entry->id = a.value(QLatin1String("id")).toString();
    if (entry->id.isEmpty() || entry->id.size() > 64)
        return fail(QStringLiteral("has no usable id"));
    if (!parseHex32(a.value(QLatin1String("crc32")), &entry->crc))
        return fail(QStringLiteral("has a crc32 that is not 8 hex digits"));
    bool ok = false;
    entry->confidence = a.value(QLatin1String("confidence")).toInt(&ok);
    if (!ok || entry->confidence < 0)
        return fail(QStringLiteral("has a confidence that is not a count"));
    entry->npar = a.value(QLatin1String("npar")).toInt(&ok);
    if (!ok || entry->npar < 2 || entry->npar > 64)
        return fail(QStringLiteral("has an npar outside 2 to 64"));
    entry->stride = a.value(QLatin1String("stride")).toInt(&ok);
    if (!ok || entry->stride < 1 || entry->stride > 1000000)
        return fail(QStringLiteral("has a stride that is not a length"));
    entry->parityFile = a.value(QLatin1String("hasparity")).toString();

    // The first column's syndromes, or its parity of the code of 8 symbols (older entries).
    QByteArray bytes;
    if (a.hasAttribute(QLatin1String("syndrome"))) {
        // Only as many words as both the entry and CtdbMaxNpar allow are read, as one column.
        const int count = std::min(entry->npar, CtdbMaxNpar);
        if (!decodeBase64(a.value(QLatin1String("syndrome")), &bytes) || bytes.size() < count * 2)
            return fail(QStringLiteral("has a syndrome that is not %1 words of base64").arg(count));
        CtdbSyndromes s;
        ctdbSyndromesFromBytes(bytes, count, 1, &s, &why2);
        entry->syndrome = s.values;
    } else if (a.hasAttribute(QLatin1String("parity"))) {
        // Older entries carry 8 parity words as little-endian byte pairs, turned into syndromes
        // below.
        constexpr int ParityWords = 8;
        if (!decodeBase64(a.value(QLatin1String("parity")), &bytes) || bytes.size() < ParityWords * 2)
            return fail(QStringLiteral("has a parity that is not %1 words of base64").arg(ParityWords));
        std::vector<uint16_t> parity(ParityWords);
        for (int i = 0; i < ParityWords; ++i)
            parity[size_t(i)] = uint16_t(uchar(bytes[2 * i]) | uchar(bytes[2 * i + 1]) << 8);
        entry->syndrome = ctdbSyndromesFromParity(parity, ParityWords).values;
    } else {
        return fail(QStringLiteral("has neither a syndrome nor a parity"));
    }

    // Track CRCs that do not fit the entry's audio tracks are left out, as the database's client does.
    entry->trackCrcs.clear();
    // Words are read until the first one that is not hex.
    const QStringList crcs = a.value(QLatin1String("trackcrcs")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const size_t audioTracks = audioSpan(entry->toc).tracks.size();
    for (const QString& text : crcs) {
        uint32_t crc = 0;
        if (!parseHex32(text, &crc))
            break;
        entry->trackCrcs.push_back(crc);
    }
    // The list is kept only if every word parsed and their count equals the audio tracks of the
    // entry's own toc; for example 11 words against 10 audio tracks clear it, and matchCtdb then
    // judges the entry by its disc CRC alone.
    if (entry->trackCrcs.size() != audioTracks || size_t(crcs.size()) != audioTracks)
        entry->trackCrcs.clear();
    return true;
}

} // namespace

CtdbAudio ctdbAudio(const discid::DiscToc& toc)
{
    CtdbAudio audio;
    const AudioSpan span = audioSpan(toc);
    if (span.tracks.empty())
        return audio;
    const uint32_t first = toc.tracks[span.tracks.front()].start;
    // Frames become sample frames at 588 each; track starts are relative to the first audio track
    // and clamped to the end.
    audio.samples = uint64_t(span.end - first) * 588;
    for (size_t i : span.tracks)
        audio.trackStarts.push_back(uint64_t(std::min(toc.tracks[i].start, span.end) - first) * 588);
    return audio;
}

QString ctdbTocString(const discid::DiscToc& toc)
{
    // Example: audio at 0 and 20000, data at 50000, lead-out 60000 give "0:20000:-50000:60000",
    // the form parseCtdbToc reads back.
    QString text;
    for (const discid::TocTrack& t : toc.tracks)
        text += (t.isAudio ? QString() : QStringLiteral("-")) + QString::number(t.start) + QLatin1Char(':');
    return text + QString::number(toc.leadOut);
}

QString ctdbTocId(const discid::DiscToc& toc)
{
    const AudioSpan span = audioSpan(toc);
    if (span.tracks.empty())
        return {};
    const uint32_t first = toc.tracks[span.tracks.front()].start;
    QByteArray text;
    // The first audio track is left out since its offset from itself is 0; data tracks add
    // nothing, so tocs that differ only by a shift or by data tracks share the ID.
    for (size_t i = 1; i < span.tracks.size(); ++i)
        text += QByteArray::number(toc.tracks[span.tracks[i]].start - first, 16).toUpper().rightJustified(8, '0');
    text += QByteArray::number(span.end - first, 16).toUpper().rightJustified(8, '0');
    // Example: audio at 150 and 20150 ending at 30150 give "00004E20" then "00007530", padded with
    // '0' to 800 characters before hashing.
    text = text.leftJustified(MaxTracks * 8, '0');
    QByteArray id = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toBase64();
    // Base64's '+', '/' and '=' are swapped so the ID can stand in a URL or file name.
    id.replace('+', '.').replace('/', '_').replace('=', '-');
    return QString::fromLatin1(id);
}

bool parseCtdbToc(const QString& text, discid::DiscToc* toc, QString* why)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // At most 101 parts of up to 12 characters each: up to 100 tracks plus the lead-out.
    if (text.size() > (MaxTracks + 1) * 12 || parts.size() < 2 || parts.size() > MaxTracks + 1) {
        *why = QStringLiteral("a TOC string holds 1 to %1 tracks and a lead-out").arg(MaxTracks);
        return false;
    }
    discid::DiscToc parsed;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QStringView part = parts[i];
        const bool data = part.startsWith(QLatin1Char('-'));
        if (data)
            part = part.mid(1);
        // isDigit also accepts non-ASCII digits, hence the check below 128; seven digits keep the
        // frame far inside 32 bits.
        bool ok = !part.isEmpty() && part.size() <= 7
                  && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        const uint32_t frame = ok ? part.toUInt(&ok) : 0;
        const uint32_t before = parsed.tracks.empty() ? 0 : parsed.tracks.back().start;
        // Starts and the lead-out must rise strictly, and the lead-out cannot be marked as data;
        // *toc is written only once every part passed.
        if (!ok || (data && i + 1 == parts.size()) || (!parsed.tracks.empty() && frame <= before)) {
            *why = QStringLiteral("\"%1\" is not a frame after the one before it").arg(parts[i].left(16));
            return false;
        }
        if (i + 1 == parts.size())
            parsed.leadOut = frame;
        else
            parsed.tracks.push_back({int(i) + 1, frame, !data});
    }
    *toc = std::move(parsed);
    return true;
}

QUrl ctdbLookupUrl(const QString& address, const discid::DiscToc& toc)
{
    QString base = address;
    // Trailing slashes are stripped so the path is not joined with a doubled slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/lookup2.php?version=3&ctdb=1&fuzzy=1&metadata=none&toc=") + ctdbTocString(toc));
}

bool parseCtdbAnswer(const QByteArray& xml, std::vector<CtdbEntry>* entries, QString* why)
{
    entries->clear();
    if (xml.size() > MaxAnswerBytes) {
        *why = QStringLiteral("The CTDB answer is larger than %1 bytes.").arg(MaxAnswerBytes);
        return false;
    }
    QXmlStreamReader reader(xml);
    // depth counts open elements: 1 is the root, which must be <ctdb>, and only <entry> elements
    // directly under it are read.
    int depth = 0, number = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // A document type declaration is refused outright rather than processed.
        case QXmlStreamReader::DTD:
            *why = QStringLiteral("The CTDB answer declares a document type.");
            entries->clear();
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth == 1 && reader.name() != QLatin1String("ctdb")) {
                *why = QStringLiteral("The answer is not CTDB's (its root is <%1>).").arg(reader.name().left(32));
                // No entry has been read before the root, so the list is already empty here.
                return false;
            }
            if (depth == 2 && reader.name() == QLatin1String("entry")) {
                ++number;
                // An entry without a toc still advances number, keeping the numbers in messages in
                // line with the answer.
                if (!reader.attributes().hasAttribute(QLatin1String("toc")))
                    break;
                // Checked before the push, so at most MaxEntries are kept.
                if (entries->size() == MaxEntries) {
                    *why = QStringLiteral("The CTDB answer holds more than %1 entries.").arg(MaxEntries);
                    entries->clear();
                    return false;
                }
                CtdbEntry entry;
                if (!parseEntry(reader.attributes(), number, &entry, why)) {
                    entries->clear();
                    return false;
                }
                entries->push_back(std::move(entry));
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // A reader error, including truncated XML, ends the loop above and fails the whole parse with
    // no entries left.
    if (reader.hasError()) {
        *why = QStringLiteral("The CTDB answer is not well-formed XML (line %1: %2).")
                   .arg(reader.lineNumber()).arg(reader.errorString());
        entries->clear();
        return false;
    }
    return true;
}

CtdbLookup lookUpCtdb(const discid::DiscToc& toc, const CtdbSource& source)
{
    CtdbLookup lookup;
    const QUrl url = ctdbLookupUrl(source.address, toc);
    // Recorded before the request so every message can name the address asked.
    lookup.where = url.toString();
    net::HttpLimits limits;
    limits.timeoutMs = source.timeoutMs;
    limits.cancelled = source.cancelled;
    limits.maxBytes = MaxAnswerBytes;
    const net::HttpResult http = net::httpGet(url, limits);
    // A 404 means the disc is not known, not that the database is unreachable.
    if (http.answered && http.status == 404) {
        lookup.outcome = CtdbLookup::NotInDatabase;
        return lookup;
    }
    if (!http.ok()) {
        lookup.why = http.answered ? QStringLiteral("the database answered HTTP %1").arg(http.status)
                                   : QStringLiteral("no network: ") + http.error;
        return lookup;
    }
    if (!parseCtdbAnswer(http.body, &lookup.entries, &lookup.why))
        return lookup;
    // A fuzzy answer may hold entries of a disc whose tracks lie elsewhere: their CRCs are no verdict here.
    const QString id = ctdbTocId(toc);
    // remove_if moves the entries of another ID to the tail; their count is kept for
    // ctdbLookupText.
    const auto other = std::remove_if(lookup.entries.begin(), lookup.entries.end(),
                                      [&](const CtdbEntry& e) { return ctdbTocId(e.toc) != id; });
    lookup.otherEntries = int(lookup.entries.end() - other);
    lookup.entries.erase(other, lookup.entries.end());
    // A stable sort keeps the server's order among entries of equal confidence.
    std::stable_sort(lookup.entries.begin(), lookup.entries.end(),
                     [](const CtdbEntry& a, const CtdbEntry& b) { return a.confidence > b.confidence; });
    lookup.outcome = lookup.entries.empty() ? CtdbLookup::NotInDatabase : CtdbLookup::Found;
    return lookup;
}

// position is the track's place among the disc's audio tracks; discCrc, when given, is checked
// only against entries that have no usable track CRCs.
CtdbMatch matchCtdb(const CtdbLookup& lookup, size_t position, uint32_t trackCrc, std::optional<uint32_t> discCrc)
{
    CtdbMatch match;
    if (lookup.outcome != CtdbLookup::Found) {
        match.status = lookup.outcome == CtdbLookup::NotInDatabase ? CtdbMatch::NotInDatabase : CtdbMatch::NotChecked;
        return match;
    }
    for (const CtdbEntry& e : lookup.entries) {
        const bool holds = e.trackCrcs.empty() ? discCrc && *discCrc == e.crc
                                               : position < e.trackCrcs.size() && e.trackCrcs[position] == trackCrc;
        if (holds)
            match.confidence += e.confidence;
    }
    // Example: entries of confidence 5 and 3 where only the first holds give Accurate with
    // confidence 5; a Found lookup that nothing holds gives Differs.
    match.status = match.confidence > 0 ? CtdbMatch::Accurate : CtdbMatch::Differs;
    return match;
}

QString ctdbText(const CtdbMatch& match)
{
    switch (match.status) {
    case CtdbMatch::NotAsked:
        return QStringLiteral("not asked");
    case CtdbMatch::NotChecked:
        return QStringLiteral("not checked");
    case CtdbMatch::NotInDatabase:
        return QStringLiteral("not in database");
    case CtdbMatch::Accurate:
        return QStringLiteral("accurate (confidence %1)").arg(match.confidence);
    case CtdbMatch::Differs:
        // Differs falls through to the return below, which adds whether it is repairable.
        break;
    }
    return match.repairable ? QStringLiteral("differs (repairable)") : QStringLiteral("differs");
}

QString ctdbLookupText(const CtdbLookup& lookup)
{
    const QString others = lookup.otherEntries == 0
                               ? QString()
                               : QStringLiteral(" (and %1 of another table of contents, left out)").arg(lookup.otherEntries);
    switch (lookup.outcome) {
    case CtdbLookup::Found:
        // %2 picks "y" or "ies" to complete "entr", for "1 entry" and "2 entries".
        return QStringLiteral("%1 entr%2 found at %3%4")
            .arg(lookup.entries.size())
            .arg(lookup.entries.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies"), lookup.where, others);
    case CtdbLookup::NotInDatabase:
        return QStringLiteral("the disc is not in the database (%1)%2").arg(lookup.where, others);
    case CtdbLookup::Unavailable:
        break;
    }
    // Unavailable lookups explain themselves with why, as filled in by lookUpCtdb or
    // parseCtdbAnswer.
    return QStringLiteral("not checked, ") + lookup.why;
}

QUrl ctdbParityUrl(const QString& address, const QString& parityFile)
{
    QString base = address;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // A parity path starting with '/' is taken relative to the database address; anything else
    // must be a full web address, and an empty QUrl signals that there is none.
    const QUrl url(parityFile.startsWith(QLatin1Char('/')) ? base + parityFile : parityFile);
    return !parityFile.isEmpty() && net::isWebAddress(url) ? url : QUrl();
}

QByteArray CtdbByteRange::header() const
{
    // Both ends are inclusive, as the HTTP Range header counts them.
    return "bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last);
}

CtdbByteRange ctdbParityRange(int haveNpar, int wantNpar)
{
    // Rows haveNpar up to wantNpar - 1, each CtdbParityRowBytes long; (0, npar) asks for the first
    // npar rows.
    return {haveNpar * CtdbParityRowBytes, wantNpar * CtdbParityRowBytes - 1};
}

bool ctdbEntrySyndromes(const CtdbEntry& entry, const QByteArray& parityFile, int npar, CtdbSyndromes* out,
                        QString* why)
{
    // The parity can only be read when the entry's stride is exactly half of CtdbStride.
    if (entry.stride * 2 != CtdbStride) {
        *why = QStringLiteral("The entry's parity has strides of %1 frames, not %2.").arg(entry.stride).arg(CtdbStride / 2);
        return false;
    }
    if (npar < 1 || npar > std::min(entry.npar, CtdbMaxNpar)) {
        *why = QStringLiteral("The entry has no parity of %1 symbols.").arg(npar);
        return false;
    }
    if (!ctdbSyndromesFromBytes(parityFile, npar, CtdbStride, out, why))
        return false;
    // Comparing the first column with the syndrome from the answer rejects a parity file that
    // belongs to another entry or was damaged.
    for (int i = 0; i < std::min(npar, int(entry.syndrome.size())); ++i)
        if (out->at(0, i) != entry.syndrome[size_t(i)]) {
            *why = QStringLiteral("The parity file is not the entry's: its first column differs from the entry's syndrome.");
            return false;
        }
    return true;
}

bool fetchCtdbSyndromes(const CtdbEntry& entry, const CtdbSource& source, int npar, CtdbSyndromes* out, QString* why)
{
    const QUrl url = ctdbParityUrl(source.address, entry.parityFile);
    if (url.isEmpty()) {
        *why = QStringLiteral("The entry has no parity file to fetch.");
        return false;
    }
    net::HttpLimits limits;
    limits.timeoutMs = source.timeoutMs;
    limits.cancelled = source.cancelled;
    // The cap allows the larger of the entry's npar and CtdbMaxNpar rows, so a full file still
    // fits within it.
    limits.maxBytes = qint64(std::max(entry.npar, CtdbMaxNpar)) * CtdbParityRowBytes;
    limits.range = ctdbParityRange(0, npar).header();   // a server without ranges sends the whole file
    const net::HttpResult http = net::httpGet(url, limits);
    if (!http.ok()) {
        *why = http.answered ? QStringLiteral("The parity file at %1 could not be had (HTTP %2).").arg(url.toString()).arg(http.status)
                             : QStringLiteral("The parity file at %1 could not be had: %2").arg(url.toString(), http.error);
        return false;
    }
    return ctdbEntrySyndromes(entry, http.body, npar, out, why);
}

} // namespace tonvera::cd
