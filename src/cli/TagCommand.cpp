// tonvera-cli tag [--json] FILE...: the fields of the tag editor for each file.
// tonvera-cli tag --title T --artist A --year Y --track N/M --disc N/M --cover FILE ... FILE...: writes the
// fields given into each file, as the tag editor's Set does (the fields not given keep the file's values).
// tonvera-cli tag --from-name PATTERN FILE... sets the fields a pattern reads from each file name;
// tonvera-cli tag --rename PATTERN FILE... renames each file after its tag (never over another file).
#include "cli/CliCommand.h"
#include "cli/TerminalText.h"
#include "tools/tags/TagEditor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <cstdio>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace tonvera::cli {

namespace {

using tags::TagEditor;
using tags::TagFields;

// Files written at once: a file that is replaced whole waits mostly on the disk.
constexpr int WriteThreads = 8;

// Builds one file's record, which both the JSON output and printText use. The genre appears twice:
// as its table name (empty when the index is negative) and as the raw index. coverBytes is -1 when
// the picture was too large to read, otherwise its byte count, so 0 means there is no picture.
QJsonObject toJson(const QString& path, const TagFields& f, const QString& error)
{
    return {{"path", path},
            {"title", f.title},
            {"artist", f.artist},
            {"album", f.album},
            {"genre", f.genre >= 0 ? TagEditor::genreNames().value(f.genre) : QString()},
            {"genreIndex", f.genre},
            {"copyright", f.copyright},
            {"comment", f.comment},
            {"composer", f.composer},
            {"url", f.url},
            {"encodedBy", f.encodedBy},
            {"year", f.year},
            {"track", f.track},
            {"trackTotal", f.trackTotal},
            {"disc", f.disc},
            {"discTotal", f.discTotal},
            {"coverMime", f.cover.isNull() ? QString() : f.cover.mimeType},
            {"coverBytes", f.cover.tooLarge ? -1 : qint64(f.cover.data.size())},
            {"error", error}};
}

// Prints one record as labelled lines, each value passed through terminalSafe because it comes
// from a tag or a file name. A record with an error shows only the path and the error.
void printText(const QJsonObject& o)
{
    std::printf("%s\n", qPrintable(terminalSafe(o["path"].toString())));
    if (!o["error"].toString().isEmpty()) {
        std::printf("  error:       %s\n", qPrintable(terminalSafe(o["error"].toString())));
        return;
    }
    const char* fields[][2] = {{"title", "Title"},         {"artist", "Artists"},   {"album", "Album"},
                               {"genre", "Genre"},         {"copyright", "Copyright"}, {"comment", "Comment"},
                               {"composer", "Composer"},   {"url", "URL"},          {"encodedBy", "Encoded By"},
                               {"year", "Year"}};
    for (const auto& f : fields)
        std::printf("  %-12s %s\n", (QByteArray(f[1]) + ":").constData(), qPrintable(terminalSafe(o[f[0]].toString())));
    // Joins a number and its total as the tag holds them: track 3 of 12 gives "3/12", a total
    // alone "/12", a number alone "3", and two zeros an empty line.
    auto numberOf = [&](const char* number, const char* total) {
        QString text = o[number].toInt() > 0 ? QString::number(o[number].toInt()) : QString();
        if (o[total].toInt() > 0)
            text += QStringLiteral("/%1").arg(o[total].toInt());
        return text;
    };
    std::printf("  %-12s %s\n", "Track:", qPrintable(numberOf("track", "trackTotal")));
    std::printf("  %-12s %s\n", "Disc:", qPrintable(numberOf("disc", "discTotal")));
    // Zero prints nothing, a negative count prints the too-large marker set in toJson, and any
    // other count prints the MIME type and size, e.g. "image/png, 20480 bytes".
    const qint64 coverBytes = o["coverBytes"].toInteger();
    std::printf("  %-12s %s\n", "Cover:",
                coverBytes == 0 ? "" : coverBytes < 0 ? "(too large to read)"
                                                     : qPrintable(QStringLiteral("%1, %2 bytes")
                                                                      .arg(terminalSafe(o["coverMime"].toString()))
                                                                      .arg(coverBytes)));
}

// "N/M", "N" or "/M" into number and total (0 where not given); false when not numbers. An empty
// value removes both.
bool parseNumberPair(const QString& value, int& number, int& total)
{
    // Both outputs are zeroed first, so a blank value clears number and total, and a half that is
    // given ("/12") leaves the other half at 0.
    number = total = 0;
    if (value.trimmed().isEmpty())
        return true;
    const QStringList parts = value.split(QLatin1Char('/'));
    // "1/2/3" is refused here; "12" yields one part and leaves the total at 0.
    if (parts.size() > 2)
        return false;
    bool ok = true;
    // An empty half is skipped, not failed. A half that is not an integer or is negative, such as
    // "x" or "-1", clears ok, but the other half is still read.
    auto read = [&](const QString& text, int& into) {
        if (text.trimmed().isEmpty())
            return;
        bool fine = false;
        into = text.trimmed().toInt(&fine);
        ok = ok && fine && into >= 0;
    };
    read(parts[0], number);
    if (parts.size() == 2)
        read(parts[1], total);
    return ok;
}

// The picture file's bytes and MIME type when it begins as a JPEG, PNG or GIF does; empty (why) otherwise.
audioinfo::Picture readCover(const QString& path, QString& why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read the picture %1: %2").arg(path, file.errorString());
        return {};
    }
    audioinfo::Picture cover;
    cover.data = file.readAll();
    // The type comes from the leading signature bytes of the three formats, not from the file's
    // extension; any other start refuses the file.
    if (cover.data.startsWith("\xFF\xD8"))
        cover.mimeType = QStringLiteral("image/jpeg");
    else if (cover.data.startsWith("\x89PNG"))
        cover.mimeType = QStringLiteral("image/png");
    else if (cover.data.startsWith("GIF8"))
        cover.mimeType = QStringLiteral("image/gif");
    if (cover.mimeType.isEmpty()) {
        why = QStringLiteral("%1 is not a JPEG, PNG or GIF picture").arg(path);
        return {};
    }
    return cover;
}

// "--genre" takes a name of the table (any case) or an index from -1 (none) to 147; -2 when neither.
int parseGenre(const QString& value)
{
    // A number is read as an index first, so "17" is index 17 and "-1" clears the genre. A number
    // outside -1 to GenreCount-1 gives -2, which runTag turns into a usage error.
    bool numeric = false;
    const int index = value.toInt(&numeric);
    if (numeric)
        return index >= -1 && index < TagEditor::GenreCount ? index : -2;
    // An empty value is not numeric and means no genre, as -1 does.
    if (value.isEmpty())
        return -1;
    const QStringList names = TagEditor::genreNames();
    // Names match in any case, and the first match wins.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return -2;
}

// Every argument error ends runTag through here with ExitUsage. The "%%" keeps printf from reading
// the pattern keys as conversions.
int usage(const char* why)
{
    std::fprintf(stderr, "tonvera-cli tag: %s\n", why);
    std::fprintf(stderr, "Usage: tonvera-cli tag [--json] FILE...\n"
                         "       tonvera-cli tag [--title T] [--artist A] [--album B] [--genre NAME|INDEX]\n"
                         "                       [--copyright C] [--comment C] [--composer C] [--url U]\n"
                         "                       [--encoded-by E] [--year Y] [--track N/M] [--disc N/M]\n"
                         "                       [--cover PICTURE | --remove-cover] FILE...\n"
                         "       tonvera-cli tag --from-name PATTERN FILE...   (e.g. \"%%{track} - %%{title}\")\n"
                         "       tonvera-cli tag --rename PATTERN FILE...      (e.g. \"%%{artist} - %%{title}\")\n"
                         "Pattern keys: %%{title} %%{artist} %%{album} %%{year} %%{track} %%{disc} %%{genre}\n"
                         "              %%{composer} %%{comment}\n");
    return ExitUsage;
}

int runTag(const QStringList& args)
{
    using Setter = std::function<void(TagFields&, const QString&)>;
    // Each writable option maps to a setter later applied to the fields loaded from a file. The
    // entries without a setter are listed only so they count as known options; they are handled by
    // name below.
    const std::pair<const char*, Setter> options[] = {
        {"--title", [](TagFields& f, const QString& v) { f.title = v; }},
        {"--artist", [](TagFields& f, const QString& v) { f.artist = v; }},
        {"--album", [](TagFields& f, const QString& v) { f.album = v; }},
        {"--copyright", [](TagFields& f, const QString& v) { f.copyright = v; }},
        {"--comment", [](TagFields& f, const QString& v) { f.comment = v; }},
        {"--composer", [](TagFields& f, const QString& v) { f.composer = v; }},
        {"--url", [](TagFields& f, const QString& v) { f.url = v; }},
        {"--encoded-by", [](TagFields& f, const QString& v) { f.encodedBy = v; }},
        {"--genre", [](TagFields& f, const QString& v) { f.genre = parseGenre(v); }},
        {"--year", [](TagFields& f, const QString& v) { f.year = v.trimmed(); }},
        {"--track", [](TagFields& f, const QString& v) { parseNumberPair(v, f.track, f.trackTotal); }},
        {"--disc", [](TagFields& f, const QString& v) { parseNumberPair(v, f.disc, f.discTotal); }},
        {"--cover", nullptr},
        {"--remove-cover", nullptr},
        {"--from-name", nullptr},
        {"--rename", nullptr},
    };
    bool json = false, onlyFiles = false;
    QString fromNamePattern, renamePattern;
    std::vector<std::pair<Setter, QString>> edits;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // After "--" every argument is a file, so a file whose name starts with "--" can still be
        // named.
        if (onlyFiles || !a.startsWith("--")) {
            files << a;
            continue;
        }
        if (a == "--") {
            onlyFiles = true;
        } else if (a == "--json") {
            json = true;
        } else {
            QString name = a, value;
            // "--title=Song" splits at the first "=", so "--title=" sets an empty value, while
            // "--title" alone takes the next argument.
            const int eq = a.indexOf('=');
            if (eq > 0) {
                name = a.left(eq);
                value = a.mid(eq + 1);
            }
            const auto* option = std::find_if(std::begin(options), std::end(options),
                                              [&](const auto& o) { return name == QLatin1String(o.first); });
            if (option == std::end(options))
                return usage(qPrintable(QStringLiteral("unknown option '%1'").arg(a)));
            // Removal queues an edit with a null picture. Edits run in order, so if --cover and
            // --remove-cover are both given, the later one wins.
            if (name == "--remove-cover") {
                if (eq > 0)
                    return usage("--remove-cover takes no value");
                edits.emplace_back([](TagFields& f, const QString&) { f.cover = audioinfo::Picture(); }, QString());
                continue;
            }
            if (eq < 0) {
                if (i + 1 >= args.size())
                    return usage(qPrintable(QStringLiteral("%1 needs a value").arg(a)));
                value = args[++i];
            }
            // Values are validated here once, so the setters can call parseGenre and
            // parseNumberPair again and ignore their results.
            if (name == "--genre" && parseGenre(value) == -2)
                return usage(qPrintable(QStringLiteral("no genre '%1' (a name of the ID3v1 list or -1 to 147)").arg(value)));
            int number = 0, total = 0;
            if ((name == "--track" || name == "--disc") && !parseNumberPair(value, number, total))
                return usage(qPrintable(QStringLiteral("%1 takes N, N/M or /M (numbers), not '%2'").arg(name, value)));
            TagFields given;   // the year, track or disc as given, checked as the window's Set checks them
            if (name == "--year")
                given.year = value.trimmed();
            else if (name == "--track")
                parseNumberPair(value, given.track, given.trackTotal);
            else if (name == "--disc")
                parseNumberPair(value, given.disc, given.discTotal);
            // given holds only the field just parsed, so fieldProblems reports on that value
            // alone, and any problems become one usage line.
            if (const QStringList problems = fieldProblems(given); !problems.isEmpty())
                return usage(qPrintable(terminalSafe(problems.join(QLatin1Char(' ')))));
            if (name == "--cover") {
                QString why;
                // The picture is read once and its bytes are captured in the edit, so every file
                // gets the same picture without rereading it.
                const audioinfo::Picture cover = readCover(value, why);
                if (cover.isNull())
                    return usage(qPrintable(why));
                edits.emplace_back([cover](TagFields& f, const QString&) { f.cover = cover; }, value);
            } else if (name == "--from-name" || name == "--rename") {
                QString why;
                // A bad pattern is refused before any file is touched. Patterns are stored apart
                // from edits, which the mode checks below rely on.
                if (!tags::NamePattern(value).isValid(&why))
                    return usage(qPrintable(why));
                (name == "--rename" ? renamePattern : fromNamePattern) = value;
            } else {
                edits.emplace_back(option->second, value);
            }
        }
    }
    if (files.isEmpty())
        return usage("no file named");
    if (json && (!edits.empty() || !fromNamePattern.isEmpty() || !renamePattern.isEmpty()))
        return usage("--json only goes with reading");
    // Each mode counts once (any edit, --from-name, --rename), and asking for more than one is
    // refused, e.g. "--rename P --title T".
    if (int(!edits.empty()) + int(!fromNamePattern.isEmpty()) + int(!renamePattern.isEmpty()) > 1)
        return usage("--from-name and --rename each go alone, without fields to write");

    bool someFailed = false;
    QJsonArray all;
    if (!fromNamePattern.isEmpty() || !renamePattern.isEmpty()) {
        TagEditor editor;
        QStringList renamed;
        const bool done = renamePattern.isEmpty() ? editor.tagFromNames(files, tags::NamePattern(fromNamePattern))
                                                  : editor.renameFromTags(files, tags::NamePattern(renamePattern), renamed);
        // renamed is compared with files position by position, and a line is printed only where
        // the path changed.
        for (int i = 0; i < renamed.size(); ++i)
            if (renamed[i] != files[i])
                std::printf("%s -> %s\n", qPrintable(terminalSafe(files[i])), qPrintable(terminalSafe(renamed[i])));
        if (!done) {
            someFailed = true;
            // The error text is split at "; " so each part gets its own stderr line.
            for (const QString& failure : editor.errorString().split(QStringLiteral("; ")))
                std::fprintf(stderr, "%s\n", qPrintable(terminalSafe(failure)));
        }
    } else if (edits.empty()) {
        // Each file gets a fresh editor. A failed read still produces a record carrying the error,
        // so later files are still shown and only the exit status changes.
        for (const QString& path : files) {
            TagEditor editor;
            const bool read = editor.load(path);
            someFailed |= !read;
            const QJsonObject o = toJson(path, editor.fields(), read ? QString() : editor.errorString());
            if (json)
                all.append(o);
            else
                printText(o);
        }
    } else {
        // As Set does: the fields the file holds, with the ones given replaced, read and written under the
        // file's lock (TagFile::update: in place when an MP3's tag fits, else the file replaced whole and
        // flushed); several at once let flushes overlap.
        QStringList errors(files.size());
        std::atomic<int> next{0};
        auto work = [&] {
            // next++ gives each index to exactly one worker, and a worker stops once it draws an
            // index past the end. With 20 files, indexes 0 to 7 go out first and the rest go to
            // whichever worker comes back.
            for (int i = next++; i < files.size(); i = next++) {
                TagEditor editor;
                // Inside update, the edits run in the order given on the fields read from that
                // file, so a later option overrides an earlier one for the same field.
                const bool written = editor.update(files[i], [&](TagFields& fields) {
                    for (const auto& [set, value] : edits)
                        set(fields, value);
                });
                if (!written)
                    errors[i] = editor.errorString();
            }
        };
        std::vector<std::thread> workers;
        // No more threads than files: 3 files start 3 workers.
        for (int t = 0; t < qMin<int>(WriteThreads, files.size()); ++t)
            workers.emplace_back(work);
        // All workers are joined before the error slots are read.
        for (std::thread& w : workers)
            w.join();
        for (int i = 0; i < files.size(); ++i) {
            if (!errors[i].isEmpty()) {
                someFailed = true;
                std::fprintf(stderr, "%s: %s\n", qPrintable(terminalSafe(files[i])), qPrintable(terminalSafe(errors[i])));
            }
        }
    }
    // The whole array is printed once, after every file, and terminalSafeJson escapes the controls
    // QJsonDocument leaves raw.
    if (json)
        std::printf("%s", terminalSafeJson(QJsonDocument(all).toJson(QJsonDocument::Indented)).constData());
    // One failed file is enough for ExitSomeFailed, though every other file was still processed.
    return someFailed ? ExitSomeFailed : ExitOk;
}

const CliRegistration registration{"tag", "tag [--json] FILE... | tag --title T --year Y --track N/M ... FILE...",
                                   "show or write the tag editor's fields, tags from names, names from tags",
                                   &runTag};

} // namespace

} // namespace tonvera::cli
