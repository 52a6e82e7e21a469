#include "metadata/Cddb.h"

#include <QMap>
#include <QStringList>

#include <optional>
#include <utility>

namespace tonvera::metadata {

namespace {

QUrl cddbUrl(const QUrl& base, const QString& command)
{
    QUrl url = base;
    // The protocol's words are separated by '+', as CDDB over HTTP has it; the words are digits,
    // hex digits and the category, which is checked to be a plain word.
    url.setQuery(QStringLiteral("cmd=") + command + QStringLiteral("&hello=tonvera+localhost+Tonvera+" TONVERA_VERSION
                                                                    "&proto=6"),
                 QUrl::StrictMode);
    return url;
}

QStringList replyLines(const QByteArray& reply)
{
    QStringList lines = QString::fromUtf8(reply).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

bool isWord(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return false;
    return true;
}

// "Artist / Title" as CDDB writes both a disc's and a various-artists track's title.
std::pair<QString, QString> splitArtist(const QString& text)
{
    const qsizetype slash = text.indexOf(QStringLiteral(" / "));
    if (slash < 0)
        return {QString(), text.trimmed()};
    return {text.left(slash).trimmed(), text.mid(slash + 3).trimmed()};
}

} // namespace

QUrl cddbQueryUrl(const QUrl& base, uint32_t discId, const std::vector<uint32_t>& offsets, uint32_t seconds)
{
    QStringList words{QStringLiteral("cddb"), QStringLiteral("query"), QStringLiteral("%1").arg(discId, 8, 16, QLatin1Char('0')),
                      QString::number(offsets.size())};
    for (const uint32_t offset : offsets)
        words << QString::number(offset);
    words << QString::number(seconds);
    return cddbUrl(base, words.join(QLatin1Char('+')));
}

QUrl cddbReadUrl(const QUrl& base, const CddbMatch& match)
{
    const QString category = isWord(match.category) ? match.category : QStringLiteral("misc");
    const QString id = isWord(match.id) ? match.id : QString();
    return cddbUrl(base, QStringLiteral("cddb+read+") + category + QLatin1Char('+') + id);
}

CddbAnswer parseCddbQuery(const QByteArray& reply)
{
    CddbAnswer answer;
    const QStringList lines = replyLines(reply);
    const QString status = lines.value(0).left(3);
    const auto matchOf = [](const QString& line) -> std::optional<CddbMatch> {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() < 2 || !isWord(parts[0]) || !isWord(parts[1]))
            return std::nullopt;
        return CddbMatch{parts[0], parts[1], parts.mid(2).join(QLatin1Char(' '))};
    };
    if (status == QLatin1String("200")) {   // one exact match on the status line
        if (const auto m = matchOf(lines[0].mid(4)))
            answer.matches << *m;
    } else if (status == QLatin1String("210") || status == QLatin1String("211")) {   // a list up to "."
        for (const QString& line : lines.mid(1)) {
            if (line == QLatin1String("."))
                break;
            if (const auto m = matchOf(line))
                answer.matches << *m;
        }
    } else if (status != QLatin1String("202")) {   // 202: no match
        answer.error = lines.value(0).isEmpty() ? QStringLiteral("the server gave an empty answer")
                                                : QStringLiteral("the server answered \"%1\"").arg(lines[0].left(200));
    }
    return answer;
}

ReleaseAnswer parseCddbRead(const QByteArray& reply)
{
    ReleaseAnswer answer;
    const QStringList lines = replyLines(reply);
    if (!lines.value(0).startsWith(QLatin1String("210"))) {
        answer.error = lines.value(0).isEmpty() ? QStringLiteral("the server gave an empty answer")
                                                : QStringLiteral("the server answered \"%1\"").arg(lines[0].left(200));
        return answer;
    }
    // Values may run over several lines of the same key; they are joined.
    QMap<QString, QString> fields;
    for (const QString& line : lines.mid(1)) {
        if (line == QLatin1String("."))
            break;
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            fields[line.left(equals)] += line.mid(equals + 1);
    }
    Release release;
    const auto [artist, album] = splitArtist(fields.value(QStringLiteral("DTITLE")));
    release.artist = artist;
    release.title = album;
    release.date = fields.value(QStringLiteral("DYEAR")).trimmed();
    for (int k = 0; fields.contains(QStringLiteral("TTITLE%1").arg(k)); ++k) {
        ReleaseTrack track;
        track.number = k + 1;
        const auto [trackArtist, title] = splitArtist(fields.value(QStringLiteral("TTITLE%1").arg(k)));
        track.title = title;
        track.artist = trackArtist.isEmpty() ? release.artist : trackArtist;
        release.tracks << track;
    }
    if (release.title.isEmpty() && release.tracks.isEmpty()) {
        answer.error = QStringLiteral("the entry holds no titles");
        return answer;
    }
    answer.releases << withCleanTexts(release);
    return answer;
}

} // namespace tonvera::metadata
