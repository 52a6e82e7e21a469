#include "tools/tags/TagEditor.h"

#include "components/audioinfo/AudioInformation.h"
#include "convert/OutputNaming.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tonvera::tags {

using audioinfo::TagFile;
using audioinfo::TagSet;

namespace {

// The fields of TagFields, each with its bit, and how it is copied and compared.
template <typename F>
void forEachField(F&& f)
{
    f(Field::Title, &TagFields::title);
    f(Field::Artist, &TagFields::artist);
    f(Field::Album, &TagFields::album);
    f(Field::Genre, &TagFields::genre);
    f(Field::Copyright, &TagFields::copyright);
    f(Field::Comment, &TagFields::comment);
    f(Field::Composer, &TagFields::composer);
    f(Field::Url, &TagFields::url);
    f(Field::EncodedBy, &TagFields::encodedBy);
    f(Field::Year, &TagFields::year);
    f(Field::Track, &TagFields::track);
    f(Field::TrackTotal, &TagFields::trackTotal);
    f(Field::Disc, &TagFields::disc);
    f(Field::DiscTotal, &TagFields::discTotal);
    f(Field::Cover, &TagFields::cover);
}

TagFields fieldsOf(const TagSet& tags)
{
    TagFields f;
    f.title = tags.title;
    f.artist = tags.artist;
    f.album = tags.album;
    f.genre = AudioInformation::genreIndex(tags.genre);
    f.copyright = tags.copyright;
    f.comment = tags.comment;
    f.composer = tags.composer;
    f.url = tags.url;
    f.encodedBy = tags.encodedBy;
    f.year = tags.year;
    f.track = tags.track;
    f.trackTotal = tags.trackTotal;
    f.disc = tags.disc;
    f.discTotal = tags.discTotal;
    f.cover = tags.cover;
    return f;
}

void putFields(const TagFields& f, TagSet& tags)
{
    tags.title = f.title;
    tags.artist = f.artist;
    tags.album = f.album;
    if (f.genre >= 0 || AudioInformation::genreIndex(tags.genre) >= 0)
        tags.genre = AudioInformation::genreName(f.genre);
    tags.copyright = f.copyright;
    tags.comment = f.comment;
    tags.composer = f.composer;
    tags.url = f.url;
    tags.encodedBy = f.encodedBy;
    tags.year = f.year;
    tags.track = f.track;
    tags.trackTotal = f.trackTotal;
    tags.disc = f.disc;
    tags.discTotal = f.discTotal;
    tags.cover = f.cover;
}

// "a.mp3: why; b.ogg: why".
QString joinFailures(const QStringList& failures) { return failures.join(QStringLiteral("; ")); }

// The pattern keys, the field each fills, and whether it is a number.
struct PatternKey {
    const char* name;
    Field field;
    bool number;
};
const PatternKey patternKeys[] = {{"title", Field::Title, false},       {"artist", Field::Artist, false},
                                  {"album", Field::Album, false},       {"year", Field::Year, true},
                                  {"track", Field::Track, true},        {"disc", Field::Disc, true},
                                  {"genre", Field::Genre, false},       {"composer", Field::Composer, false},
                                  {"comment", Field::Comment, false}};
const QRegularExpression keyExpression(QStringLiteral("%\\{([a-z]+)\\}"));

const PatternKey* keyNamed(const QString& name)
{
    for (const PatternKey& k : patternKeys)
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

QString textOf(const TagFields& f, Field field)
{
    switch (field) {
    case Field::Title: return f.title;
    case Field::Artist: return f.artist;
    case Field::Album: return f.album;
    case Field::Year: return f.year;
    case Field::Track: return f.track > 0 ? QStringLiteral("%1").arg(f.track, 2, 10, QLatin1Char('0')) : QString();
    case Field::Disc: return f.disc > 0 ? QString::number(f.disc) : QString();
    case Field::Genre: return f.genre >= 0 ? AudioInformation::genreName(f.genre) : QString();
    case Field::Composer: return f.composer;
    case Field::Comment: return f.comment;
    default: return QString();
    }
}

void setText(TagFields& f, Field field, const QString& text)
{
    switch (field) {
    case Field::Title: f.title = text; break;
    case Field::Artist: f.artist = text; break;
    case Field::Album: f.album = text; break;
    case Field::Year: f.year = text; break;
    case Field::Track: f.track = text.toInt(); break;
    case Field::Disc: f.disc = text.toInt(); break;
    case Field::Genre: f.genre = AudioInformation::genreIndex(text); break;
    case Field::Composer: f.composer = text; break;
    case Field::Comment: f.comment = text; break;
    default: break;
    }
}

} // namespace

QStringList fieldProblems(const TagFields& fields, FieldSet which)
{
    static const QRegularExpression date(QStringLiteral(
        "^\\d{4}(-(0[1-9]|1[0-2])(-(0[1-9]|[12]\\d|3[01])(T\\d{2}(:\\d{2}(:\\d{2})?)?)?)?)?$"));
    QStringList problems;
    if (has(which, Field::Year) && !fields.year.isEmpty() && !date.match(fields.year).hasMatch())
        problems << QStringLiteral("The year \"%1\" is no year: give one such as 2024 (or a date such as 2024-05-17).")
                        .arg(fields.year);
    const auto checkPair = [&](Field number, Field total, int n, int of, const char* what) {
        if ((has(which, number) || has(which, total)) && of > 0 && n > of)
            problems << QStringLiteral("%1 %2 of %3: the number is larger than the total.")
                            .arg(QLatin1String(what)).arg(n).arg(of);
    };
    checkPair(Field::Track, Field::TrackTotal, fields.track, fields.trackTotal, "Track");
    checkPair(Field::Disc, Field::DiscTotal, fields.disc, fields.discTotal, "Disc");
    return problems;
}

void copyFields(const TagFields& values, FieldSet which, TagFields& target)
{
    forEachField([&](Field field, auto member) {
        if (has(which, field))
            target.*member = values.*member;
    });
}

FieldSet differingFields(const QList<TagFields>& all)
{
    FieldSet differing = 0;
    for (const TagFields& f : all)
        forEachField([&](Field field, auto member) {
            if (!(f.*member == all.front().*member))
                differing |= FieldSet(field);
        });
    return differing;
}

bool NamePattern::isValid(QString* errorString) const
{
    QString why;
    if (!m_pattern.contains(keyExpression))
        why = QStringLiteral("the pattern names no field (such as %{artist} or %{title})");
    for (auto it = keyExpression.globalMatch(m_pattern); it.hasNext() && why.isEmpty();) {
        const QString name = it.next().captured(1);
        if (!keyNamed(name))
            why = QStringLiteral("the pattern names an unknown field %{%1}").arg(name);
    }
    if (errorString)
        *errorString = why;
    return why.isEmpty();
}

std::optional<std::pair<TagFields, FieldSet>> NamePattern::fieldsOf(const QString& baseName) const
{
    if (!isValid())
        return std::nullopt;
    QString expression = QStringLiteral("^");
    QList<const PatternKey*> keys;
    qsizetype at = 0;
    for (auto it = keyExpression.globalMatch(m_pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        expression += QRegularExpression::escape(m_pattern.mid(at, m.capturedStart() - at));
        const PatternKey* key = keyNamed(m.captured(1));
        expression += key->number ? QStringLiteral("\\s*(\\d+)\\s*") : QStringLiteral("(.+?)");
        keys << key;
        at = m.capturedEnd();
    }
    expression += QRegularExpression::escape(m_pattern.mid(at)) + QStringLiteral("$");
    const QRegularExpressionMatch m = QRegularExpression(expression).match(baseName);
    if (!m.hasMatch())
        return std::nullopt;
    TagFields fields;
    FieldSet given = 0;
    for (int i = 0; i < keys.size(); ++i) {
        setText(fields, keys[i]->field, m.captured(i + 1).trimmed());
        given |= FieldSet(keys[i]->field);
    }
    return std::make_pair(fields, given);
}

QString NamePattern::nameOf(const TagFields& fields, QString* errorString) const
{
    QString why;
    if (!isValid(&why)) {
        if (errorString)
            *errorString = why;
        return QString();
    }
    QString name;
    qsizetype at = 0;
    for (auto it = keyExpression.globalMatch(m_pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        name += m_pattern.mid(at, m.capturedStart() - at);
        const PatternKey* key = keyNamed(m.captured(1));
        const QString text = textOf(fields, key->field);
        if (text.trimmed().isEmpty()) {
            if (errorString)
                *errorString = QStringLiteral("the tag has no %1").arg(QLatin1String(key->name));
            return QString();
        }
        name += text;
        at = m.capturedEnd();
    }
    name += m_pattern.mid(at);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    if (errorString)
        errorString->clear();
    return name;
}

QStringList TagEditor::genreNames()
{
    QStringList names;
    for (int i = 0; i < GenreCount; ++i)
        names << AudioInformation::genreName(i);
    return names;
}

QString TagEditor::browseFilter()
{
    return QStringLiteral("Wav Files (*.wav);;MPEG Files(*.mp3 *.mp2 *.mpeg);;MPEG Plus Files(*.mpc *.mp+);;"
                          "Ogg Vorbis Files(*.ogg);;FLAC Files(*.flac);;Opus Files(*.opus);;M4A Files(*.m4a);;Windows Media Audio Files (*.wma);;All Files (*)");
}

bool TagEditor::load(const QString& path)
{
    return load(QStringList{path});
}

bool TagEditor::load(const QStringList& paths)
{
    m_fields = TagFields();
    m_differing = 0;
    m_error.clear();
    QList<TagFields> all;
    QStringList failures;
    for (const QString& path : paths) {
        TagFile file;
        TagSet tags;
        if (!file.read(path, tags)) {
            failures << (paths.size() == 1 ? file.errorString()
                                           : QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
            continue;
        }
        all << fieldsOf(tags);
    }
    if (!all.isEmpty()) {
        m_differing = differingFields(all);
        copyFields(all.front(), AllFields & ~m_differing, m_fields);
    }
    m_error = joinFailures(failures);
    return failures.isEmpty();
}

bool TagEditor::save(const QString& path)
{
    const TagFields fields = m_fields;
    return update(path, [&](TagFields& current) { current = fields; });
}

bool TagEditor::save(const QStringList& paths, FieldSet edited)
{
    const TagFields values = m_fields;
    QStringList failures;
    for (const QString& path : paths) {
        TagEditor one;
        if (!one.update(path, [&](TagFields& current) { copyFields(values, edited, current); }))
            failures << (paths.size() == 1 ? one.errorString()
                                           : QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), one.errorString()));
    }
    m_fields = values;
    m_error = joinFailures(failures);
    return failures.isEmpty();
}

bool TagEditor::update(const QString& path, const std::function<void(TagFields&)>& change)
{
    m_error.clear();
    if (path.trimmed().isEmpty()) {
        m_error = QStringLiteral("No file is named.");
        return false;
    }
    TagFile file;
    const bool written = file.update(path, [&](TagSet& tags) {
        TagFields fields = fieldsOf(tags);
        change(fields);
        m_fields = fields;
        putFields(fields, tags);
    });
    if (!written)
        m_error = file.errorString();
    return written;
}

bool TagEditor::tagFromNames(const QStringList& paths, const NamePattern& pattern)
{
    m_error.clear();
    if (!pattern.isValid(&m_error))
        return false;
    QStringList failures;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        const auto read = pattern.fieldsOf(QFileInfo(path).completeBaseName());
        if (!read) {
            failures << QStringLiteral("%1: the name does not fit the pattern").arg(name);
            continue;
        }
        TagEditor one;
        if (!one.update(path, [&](TagFields& current) { copyFields(read->first, read->second, current); }))
            failures << QStringLiteral("%1: %2").arg(name, one.errorString());
    }
    m_error = joinFailures(failures);
    return failures.isEmpty();
}

bool TagEditor::renameFromTags(const QStringList& paths, const NamePattern& pattern, QStringList& newPaths)
{
    m_error.clear();
    newPaths = paths;
    if (!pattern.isValid(&m_error))
        return false;
    QStringList failures;
    for (int i = 0; i < paths.size(); ++i) {
        const QFileInfo fi(paths[i]);
        TagEditor one;
        if (!one.load(paths[i])) {
            failures << QStringLiteral("%1: %2").arg(fi.fileName(), one.errorString());
            continue;
        }
        QString why;
        const QString base = pattern.nameOf(one.fields(), &why);
        if (base.isEmpty()) {
            failures << QStringLiteral("%1: %2").arg(fi.fileName(), why);
            continue;
        }
        const QString target = fi.dir().filePath(fi.suffix().isEmpty() ? base : base + QLatin1Char('.') + fi.suffix());
        if (QFileInfo(target).absoluteFilePath() == fi.absoluteFilePath())
            continue;  // already so named
        bool taken = false;
        if (!convert::moveWithoutReplacing(paths[i], target, &taken, &why)) {
            failures << QStringLiteral("%1: %2").arg(fi.fileName(), taken ? QStringLiteral("a file named \"%1\" is already there")
                                                                                 .arg(QFileInfo(target).fileName())
                                                                           : why);
            continue;
        }
        newPaths[i] = target;
    }
    m_error = joinFailures(failures);
    return failures.isEmpty();
}

} // namespace tonvera::tags
