#include "metadata/Releases.h"

#include "components/audioinfo/TagFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <optional>

namespace tonvera::metadata {

namespace {

const QString Includes = QStringLiteral("artist-credits+labels+recordings+release-groups+discids");

// An artist credit as printed: the names with their join phrases ("A", " feat. ", "B").
QString creditText(const QJsonArray& credit)
{
    QString text;
    for (const QJsonValue& part : credit) {
        const QJsonObject o = part.toObject();
        QString name = o.value(QLatin1String("name")).toString();
        if (name.isEmpty())
            name = o.value(QLatin1String("artist")).toObject().value(QLatin1String("name")).toString();
        text += name + o.value(QLatin1String("joinphrase")).toString();
    }
    return text;
}

QString firstArtistId(const QJsonArray& credit)
{
    return credit.isEmpty() ? QString()
                            : credit.first().toObject().value(QLatin1String("artist")).toObject().value(QLatin1String("id")).toString();
}

// Numbers come as JSON numbers, some older answers give them as text.
int number(const QJsonValue& v)
{
    return v.isString() ? v.toString().toInt() : v.toInt();
}

bool holdsDisc(const QJsonObject& medium, const QString& discId)
{
    for (const QJsonValue& disc : medium.value(QLatin1String("discs")).toArray())
        if (!discId.isEmpty() && disc.toObject().value(QLatin1String("id")).toString() == discId)
            return true;
    return false;
}

// The release with the tracks of medium.
Release releaseFrom(const QJsonObject& r, const QJsonObject& medium, int mediumCount)
{
    Release release;
    release.id = r.value(QLatin1String("id")).toString();
    release.releaseGroupId = r.value(QLatin1String("release-group")).toObject().value(QLatin1String("id")).toString();
    release.title = r.value(QLatin1String("title")).toString();
    const QJsonArray credit = r.value(QLatin1String("artist-credit")).toArray();
    release.artist = creditText(credit);
    release.artistId = firstArtistId(credit);
    release.date = r.value(QLatin1String("date")).toString();
    release.country = r.value(QLatin1String("country")).toString();
    release.barcode = r.value(QLatin1String("barcode")).toString();
    release.status = r.value(QLatin1String("status")).toString();
    const QJsonArray labels = r.value(QLatin1String("label-info")).toArray();
    if (!labels.isEmpty()) {
        const QJsonObject info = labels.first().toObject();
        release.label = info.value(QLatin1String("label")).toObject().value(QLatin1String("name")).toString();
        release.catalogNumber = info.value(QLatin1String("catalog-number")).toString();
    }
    release.hasFrontCover = r.value(QLatin1String("cover-art-archive")).toObject().value(QLatin1String("front")).toBool();
    release.mediumCount = std::max(1, mediumCount);
    release.mediumPosition = std::max(1, number(medium.value(QLatin1String("position"))));
    release.mediumTitle = medium.value(QLatin1String("title")).toString();
    release.mediumFormat = medium.value(QLatin1String("format")).toString();
    int position = 0;
    for (const QJsonValue& value : medium.value(QLatin1String("tracks")).toArray()) {
        const QJsonObject t = value.toObject();
        const QJsonObject recording = t.value(QLatin1String("recording")).toObject();
        ReleaseTrack track;
        ++position;
        track.number = t.contains(QLatin1String("position")) ? number(t.value(QLatin1String("position"))) : position;
        track.title = t.value(QLatin1String("title")).toString();
        if (track.title.isEmpty())
            track.title = recording.value(QLatin1String("title")).toString();
        QJsonArray trackCredit = t.value(QLatin1String("artist-credit")).toArray();
        if (trackCredit.isEmpty())
            trackCredit = recording.value(QLatin1String("artist-credit")).toArray();
        track.artist = trackCredit.isEmpty() ? release.artist : creditText(trackCredit);
        track.artistId = trackCredit.isEmpty() ? release.artistId : firstArtistId(trackCredit);
        track.trackId = t.value(QLatin1String("id")).toString();
        track.recordingId = recording.value(QLatin1String("id")).toString();
        track.lengthMs = number(t.value(QLatin1String("length")));
        release.tracks.append(track);
    }
    return release;
}

std::optional<QJsonObject> objectOf(const QByteArray& json, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("the answer is not JSON (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("the answer is not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

} // namespace

QString Release::medium() const
{
    return mediumCount > 1 ? QStringLiteral("disc %1 of %2").arg(mediumPosition).arg(mediumCount) : QString();
}

QString Release::summary() const
{
    QStringList details;
    for (const QString& part : {date, country, QStringList{label, catalogNumber}.join(QLatin1Char(' ')).trimmed(), medium()})
        if (!part.isEmpty())
            details << part;
    details << (tracks.size() == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(tracks.size()));
    return QStringLiteral("%1 \u2013 %2 (%3)").arg(title, artist, details.join(QStringLiteral(", ")));
}

QJsonObject Release::toJson() const
{
    QJsonArray trackList;
    for (const ReleaseTrack& t : tracks)
        trackList.append(QJsonObject{{"number", t.number}, {"title", t.title}, {"artist", t.artist},
                                     {"artistId", t.artistId}, {"trackId", t.trackId},
                                     {"recordingId", t.recordingId}, {"lengthMs", t.lengthMs}});
    return QJsonObject{{"id", id}, {"releaseGroupId", releaseGroupId}, {"title", title}, {"artist", artist},
                       {"artistId", artistId}, {"date", date}, {"country", country}, {"label", label},
                       {"catalogNumber", catalogNumber}, {"barcode", barcode}, {"status", status},
                       {"medium", mediumPosition}, {"media", mediumCount}, {"mediumTitle", mediumTitle},
                       {"format", mediumFormat}, {"frontCover", hasFrontCover}, {"trackCount", int(tracks.size())},
                       {"tracks", trackList}};
}

namespace {
QUrl lookupUrl(const QUrl& base, const QString& what)
{
    QUrl url = base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/ws/2/") + what);
    // The '+' between the includes is the service's own separator: kept as it is, not encoded.
    url.setQuery(QStringLiteral("inc=") + Includes + QStringLiteral("&fmt=json"), QUrl::StrictMode);
    return url;
}
} // namespace

QUrl discIdLookupUrl(const QUrl& base, const QString& discId)
{
    return lookupUrl(base, QStringLiteral("discid/") + QString::fromLatin1(QUrl::toPercentEncoding(discId)));
}

QUrl releaseLookupUrl(const QUrl& base, const QString& releaseId)
{
    return lookupUrl(base, QStringLiteral("release/") + QString::fromLatin1(QUrl::toPercentEncoding(releaseId)));
}

ReleaseAnswer parseDiscIdAnswer(const QByteArray& json, const QString& discId)
{
    ReleaseAnswer answer;
    const std::optional<QJsonObject> root = objectOf(json, &answer.error);
    if (!root)
        return answer;
    for (const QJsonValue& value : root->value(QLatin1String("releases")).toArray()) {
        const QJsonObject r = value.toObject();
        const QJsonArray media = r.value(QLatin1String("media")).toArray();
        for (const QJsonValue& medium : media)
            if (holdsDisc(medium.toObject(), discId))
                answer.releases.append(withCleanTexts(releaseFrom(r, medium.toObject(), int(media.size()))));
    }
    return answer;
}

ReleaseAnswer parseReleaseAnswer(const QByteArray& json, const QString& discId, int trackCount)
{
    ReleaseAnswer answer;
    const std::optional<QJsonObject> root = objectOf(json, &answer.error);
    if (!root)
        return answer;
    if (!root->contains(QLatin1String("id"))) {
        answer.error = root->value(QLatin1String("error")).toString(QStringLiteral("the answer holds no release"));
        return answer;
    }
    const QJsonArray media = root->value(QLatin1String("media")).toArray();
    if (media.isEmpty()) {
        answer.error = QStringLiteral("the release has no media");
        return answer;
    }
    QJsonObject chosen = media.first().toObject();
    bool found = false;
    for (const QJsonValue& m : media)
        if (holdsDisc(m.toObject(), discId)) {
            chosen = m.toObject();
            found = true;
            break;
        }
    if (!found)
        for (const QJsonValue& m : media)
            if (m.toObject().value(QLatin1String("tracks")).toArray().size() == trackCount) {
                chosen = m.toObject();
                break;
            }
    answer.releases.append(withCleanTexts(releaseFrom(*root, chosen, int(media.size()))));
    return answer;
}

Release withCleanTexts(Release release)
{
    const auto clean = [](QString& text) { text = audioinfo::tagText(text); };
    for (QString* text : {&release.id, &release.releaseGroupId, &release.title, &release.artist, &release.artistId,
                          &release.date, &release.country, &release.label, &release.catalogNumber, &release.barcode,
                          &release.status, &release.mediumTitle, &release.mediumFormat})
        clean(*text);
    for (ReleaseTrack& track : release.tracks)
        for (QString* text : {&track.title, &track.artist, &track.artistId, &track.trackId, &track.recordingId})
            clean(*text);
    return release;
}

bool isMbid(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

} // namespace tonvera::metadata
