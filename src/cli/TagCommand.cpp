// tonvera-cli tag [--json] FILE...: the nine fields of the tag editor for each file.
// tonvera-cli tag --title T --artist A ... FILE...: writes the fields given into each file, as the tag
// editor's Set does (the fields not given keep the file's values).
#include "cli/CliCommand.h"
#include "cli/TerminalText.h"
#include "tools/tags/TagEditor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
            {"error", error}};
}

void printText(const QJsonObject& o)
{
    std::printf("%s\n", qPrintable(terminalSafe(o["path"].toString())));
    if (!o["error"].toString().isEmpty()) {
        std::printf("  error:       %s\n", qPrintable(terminalSafe(o["error"].toString())));
        return;
    }
    const char* fields[][2] = {{"title", "Title"},         {"artist", "Artists"},   {"album", "Album"},
                               {"genre", "Genre"},         {"copyright", "Copyright"}, {"comment", "Comment"},
                               {"composer", "Composer"},   {"url", "URL"},          {"encodedBy", "Encoded By"}};
    for (const auto& f : fields)
        std::printf("  %-12s %s\n", (QByteArray(f[1]) + ":").constData(), qPrintable(terminalSafe(o[f[0]].toString())));
}

// "--genre" takes a name of the table (any case) or an index from -1 (none) to 147; -2 when neither.
int parseGenre(const QString& value)
{
    bool numeric = false;
    const int index = value.toInt(&numeric);
    if (numeric)
        return index >= -1 && index < TagEditor::GenreCount ? index : -2;
    if (value.isEmpty())
        return -1;
    const QStringList names = TagEditor::genreNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return -2;
}

int usage(const char* why)
{
    std::fprintf(stderr, "tonvera-cli tag: %s\n", why);
    std::fprintf(stderr, "Usage: tonvera-cli tag [--json] FILE...\n"
                         "       tonvera-cli tag [--title T] [--artist A] [--album B] [--genre NAME|INDEX]\n"
                         "                       [--copyright C] [--comment C] [--composer C] [--url U]\n"
                         "                       [--encoded-by E] FILE...\n");
    return ExitUsage;
}

int runTag(const QStringList& args)
{
    using Setter = std::function<void(TagFields&, const QString&)>;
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
    };
    bool json = false, onlyFiles = false;
    std::vector<std::pair<Setter, QString>> edits;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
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
            const int eq = a.indexOf('=');
            if (eq > 0) {
                name = a.left(eq);
                value = a.mid(eq + 1);
            }
            const auto* option = std::find_if(std::begin(options), std::end(options),
                                              [&](const auto& o) { return name == QLatin1String(o.first); });
            if (option == std::end(options))
                return usage(qPrintable(QStringLiteral("unknown option '%1'").arg(a)));
            if (eq < 0) {
                if (i + 1 >= args.size())
                    return usage(qPrintable(QStringLiteral("%1 needs a value").arg(a)));
                value = args[++i];
            }
            if (name == "--genre" && parseGenre(value) == -2)
                return usage(qPrintable(QStringLiteral("no genre '%1' (a name of the ID3v1 list or -1 to 147)").arg(value)));
            edits.emplace_back(option->second, value);
        }
    }
    if (files.isEmpty())
        return usage("no file named");
    if (json && !edits.empty())
        return usage("--json only goes with reading");

    bool someFailed = false;
    QJsonArray all;
    if (edits.empty()) {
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
            for (int i = next++; i < files.size(); i = next++) {
                TagEditor editor;
                const bool written = editor.update(files[i], [&](TagFields& fields) {
                    for (const auto& [set, value] : edits)
                        set(fields, value);
                });
                if (!written)
                    errors[i] = editor.errorString();
            }
        };
        std::vector<std::thread> workers;
        for (int t = 0; t < qMin<int>(WriteThreads, files.size()); ++t)
            workers.emplace_back(work);
        for (std::thread& w : workers)
            w.join();
        for (int i = 0; i < files.size(); ++i) {
            if (!errors[i].isEmpty()) {
                someFailed = true;
                std::fprintf(stderr, "%s: %s\n", qPrintable(files[i]), qPrintable(errors[i]));
            }
        }
    }
    if (json)
        std::printf("%s", terminalSafeJson(QJsonDocument(all).toJson(QJsonDocument::Indented)).constData());
    return someFailed ? ExitSomeFailed : ExitOk;
}

const CliRegistration registration{"tag", "tag [--json] FILE... | tag --title T --artist A ... FILE...",
                                   "show or write the tag editor's nine fields", &runTag};

} // namespace

} // namespace tonvera::cli
