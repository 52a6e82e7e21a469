// tonvera-cli sync --format FORMAT [quality options] [--copy PATTERNS] [--delete] [--jobs N] [--shard K/N]
// [--watch [--settle SECONDS]] SOURCE MIRROR: keeps MIRROR a copy of SOURCE's tree in one format
// (convert/Mirror.h); with --watch it goes on mirroring what changes until Ctrl+C or SIGTERM.
#include "cli/CliCommand.h"
#include "cli/QualityOptions.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "convert/Mirror.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <sys/inotify.h>
#include <unistd.h>

namespace tonvera::cli {

namespace {

using namespace tonvera::convert;

// The second %s puts the shared quality option lines into the help text.
int usage(const char* problem)
{
    std::fprintf(stderr,
                 "tonvera-cli sync: %s\n"
                 "Usage: tonvera-cli sync --format FORMAT [quality options] [--copy PATTERNS] [--delete] [--jobs N]\n"
                 "                        [--shard K/N] [--watch [--settle SECONDS]] SOURCE MIRROR\n"
                 "  --format        mp3, ogg, opus, m4a, flac, wav or wma: every audio file below SOURCE is\n"
                 "                  converted into it under the same relative path in MIRROR (one already\n"
                 "                  in that format at no more than the chosen quality is copied)\n"
                 "%s"
                 "  --copy          other files copied as they are, by name: \"*.jpg,*.pdf\"\n"
                 "  --delete        remove the mirror's outputs whose source is gone (never a file the\n"
                 "                  mirror did not make)\n"
                 "  --jobs          files at once (default: the number of cores)\n"
                 "  --shard K/N     handle part K (0 to N-1) of the work; N runs at once make the whole mirror\n"
                 "  --watch         go on mirroring new and changed files until Ctrl+C or SIGTERM\n"
                 "  --settle        --watch: a file must stay unchanged this long before it is read (default 2)\n"
                 "  A second run converts only what changed; MIRROR/.tonvera-mirror holds what the mirror made.\n",
                 problem, QualityOptionsHelp);
    return ExitUsage;
}

// Every folder below a root (hidden ones passed over) watched through inotify, new ones as they appear;
// changed() follows any change below.
class TreeWatcher : public QObject {
    Q_OBJECT
public:
    // The descriptor is non-blocking, so readEvents can drain it until read fails. If
    // inotify_init1 fails, nothing is watched and isWatching stays false.
    explicit TreeWatcher(const QString& root) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TreeWatcher::readEvents);
        watchTree(root);
    }
    ~TreeWatcher() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // True once at least one watch was added, which includes the root.
    bool isWatching() const { return !m_folders.isEmpty(); }

signals:
    void changed();

private:
    // Watches the root and then each folder below it. QDirIterator skips hidden folders without
    // QDir::Hidden, but the root is watched even if it is hidden.
    void watchTree(const QString& root)
    {
        watch(root);
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            watch(it.next());
    }
    void watch(const QString& folder)
    {
        // IN_ONLYDIR makes the call fail on anything but a folder. A failed watch is simply not
        // recorded.
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                         IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM
                                             | IN_DELETE | IN_ATTRIB | IN_ONLYDIR);
        if (wd >= 0)
            m_folders.insert(wd, folder);
    }
    // Reads until the non-blocking descriptor has no more data. It then emits changed once for the
    // whole batch.
    void readEvents()
    {
        alignas(inotify_event) char buffer[16384];
        ssize_t length;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Each event is variable in length: the fixed header plus len bytes of name.
                at += ssize_t(sizeof(inotify_event) + event->len);
                const QString folder = m_folders.value(event->wd);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                // A folder that is created or moved in gets its whole tree watched, because a
                // folder that is moved in can already hold subfolders. Hidden names are skipped,
                // as in watchTree.
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && !folder.isEmpty()
                    && !name.startsWith(QLatin1Char('.')))
                    watchTree(folder + QLatin1Char('/') + name);
                // The kernel sends IN_IGNORED when it drops a watch, for example for a deleted
                // folder, so the id is forgotten.
                if (event->mask & IN_IGNORED)
                    m_folders.remove(event->wd);
            }
        }
        emit changed();
    }

    int m_fd;
    QSocketNotifier* m_notifier = nullptr;
    // Maps each watch id to the folder it watches. New events are resolved through it.
    QHash<int, QString> m_folders;
};

// Sums the reports of every pass in a watch run.
struct Totals {
    int converted = 0, retagged = 0, copied = 0, removed = 0, failed = 0;
    void add(const MirrorReport& report)
    {
        converted += report.converted;
        retagged += report.retagged;
        copied += report.copied;
        removed += report.removed;
        failed += int(report.failures.size());
    }
    QString text() const
    {
        return QStringLiteral("converted %1, retagged %2, copied %3, removed %4, failed %5")
            .arg(converted).arg(retagged).arg(copied).arg(removed).arg(failed);
    }
};

// One pass with its progress on the terminal; its failures and kept files on standard error.
MirrorReport runPass(MirrorRequest request)
{
    TerminalRun run(QStringLiteral("Mirroring"));
    request.fileDone = [&run](const QString& what, const QString& output) {
        // A field width of -9 left-aligns the action. For example, "copied" becomes "copied   "
        // before the output path.
        run.say(QStringLiteral("%1 %2").arg(what, -9).arg(output));
    };
    const MirrorReport report = mirrorTree(request, run);
    run.finish();
    for (const FileFailure& f : report.failures)
        std::fprintf(stderr, "tonvera-cli: %s: %s\n", qPrintable(terminalSafe(f.source)), qPrintable(terminalSafe(f.reason)));
    for (const QString& output : report.kept)
        std::fprintf(stderr, "tonvera-cli: %s: its source is gone, but a file the mirror did not make is there now; kept\n",
                     qPrintable(terminalSafe(output)));
    return report;
}

// Parses the options into a MirrorRequest, checks and creates the mirror folder, then runs one
// pass. With --watch it instead runs passes until interrupted.
int runSync(const QStringList& args)
{
    MirrorRequest request;
    std::optional<modes::Target> target;
    QStringList paths;
    bool watch = false, optionsDone = false;
    int settleSeconds = 2;
    QString problem;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Any argument without "--" is a path, wherever it stands. After "--", everything is a
        // path.
        if (optionsDone || !a.startsWith(QLatin1String("--")))
            paths << a;
        else if (a == "--")
            optionsDone = true;
        else if (a == "--format" && hasValue) {
            if (!(target = mirrorTarget(args[++i])))
                return usage("--format takes mp3, ogg, opus, m4a, flac, wav or wma");
        } else if (const OptionRead read = readQualityOption(args, i, request.qualities, &problem);
                   read != OptionRead::NotQuality) {
            if (read == OptionRead::Bad)
                return usage(qPrintable(problem));
        } else if (a == "--copy" && hasValue) {
            // Empty entries are dropped and the rest are trimmed. For example, "*.jpg, *.pdf"
            // gives "*.jpg" and "*.pdf".
            for (const QString& pattern : args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts))
                request.copyPatterns << pattern.trimmed();
        } else if (a == "--delete") {
            request.deleteGone = true;
        } else if (a == "--jobs" && hasValue) {
            bool ok = false;
            request.jobs = args[++i].toInt(&ok);
            if (!ok || request.jobs < 1)
                return usage("--jobs takes a number of 1 or more");
        } else if (a == "--shard" && hasValue) {
            // For example, "1/4" gives part 1 of 4. "4/4" and "3" are refused.
            const QStringList parts = args[++i].split(QLatin1Char('/'));
            bool okPart = false, okCount = false;
            const int part = parts.size() == 2 ? parts[0].toInt(&okPart) : 0;
            const int count = parts.size() == 2 ? parts[1].toInt(&okCount) : 0;
            if (!okPart || !okCount || count < 1 || part < 0 || part >= count)
                return usage("--shard takes K/N with 0 <= K < N (\"1/4\": the second of four parts)");
            request.shard = part;
            request.shards = count;
        } else if (a == "--watch") {
            watch = true;
        } else if (a == "--settle" && hasValue) {
            bool ok = false;
            settleSeconds = args[++i].toInt(&ok);
            if (!ok || settleSeconds < 0)
                return usage("--settle takes a number of seconds, 0 or more");
        } else
            return usage(qPrintable(QStringLiteral("unknown or incomplete option '%1'").arg(a)));
    }
    if (!target)
        return usage("--format is required");
    if (paths.size() != 2)
        return usage("give SOURCE and MIRROR");
    request.target = *target;
    // Both paths are made absolute before mirrorProblem checks them.
    request.source = QDir(paths[0]).absolutePath();
    request.mirror = QDir(paths[1]).absolutePath();
    if (const QString why = mirrorProblem(request); !why.isEmpty()) {
        std::fprintf(stderr, "tonvera-cli: %s\n", qPrintable(terminalSafe(why)));
        return ExitSomeFailed;
    }
    if (!QDir().mkpath(request.mirror)) {
        std::fprintf(stderr, "tonvera-cli: cannot create the folder %s\n", qPrintable(terminalSafe(request.mirror)));
        return ExitSomeFailed;
    }

    Totals totals;
    if (!watch) {
        const MirrorReport report = runPass(request);
        totals.add(report);
        std::printf("%s\n", qPrintable(totals.text()));
        if (report.stopped)
            std::fprintf(stderr, "tonvera-cli: interrupted; what was not finished is done by the next run\n");
        // A stopped pass counts as a failure for the exit code, even with no failed files.
        return totals.failed == 0 && !report.stopped ? ExitOk : ExitSomeFailed;
    }

    // Watching: a pass now, then one after each change has rested a moment; a pass that found sources
    // still being written comes again after the settle time.
    request.settleMs = settleSeconds * 1000;
    // The watch is set up after the paths have been checked and the mirror created.
    TreeWatcher watcher(request.source);
    if (!watcher.isWatching()) {
        std::fprintf(stderr, "tonvera-cli: cannot watch %s\n", qPrintable(terminalSafe(request.source)));
        return ExitSomeFailed;
    }
    QEventLoop loop;
    QTimer next, stop;
    next.setSingleShot(true);
    // Totals are printed only when this pass did something. Sources still being written schedule a
    // retry after the settle time (at least 200 ms), unless a pass is already pending.
    const auto pass = [&] {
        const MirrorReport report = runPass(request);
        totals.add(report);
        if (report.converted + report.retagged + report.copied + report.removed + report.failures.size() > 0)
            std::printf("%s\n", qPrintable(totals.text()));
        std::fflush(stdout);
        if (report.waiting > 0 && !next.isActive())
            next.start(qMax(request.settleMs, 200));
    };
    QObject::connect(&next, &QTimer::timeout, &loop, pass);
    // Each change restarts a 500 ms timer, so a burst of events leads to one pass 500 ms after the
    // last.
    QObject::connect(&watcher, &TreeWatcher::changed, &loop, [&] { next.start(500); });
    // Checks for Ctrl+C or SIGTERM every 100 ms and leaves the loop once one is seen.
    QObject::connect(&stop, &QTimer::timeout, &loop, [&] {
        if (interrupted())
            loop.quit();
    });
    stop.start(100);
    pass();
    // Interruption during the first pass skips the loop altogether.
    if (!interrupted())
        loop.exec();
    std::printf("%s\n", qPrintable(totals.text()));
    // In watch mode stopping is the normal end, so only failed files change the exit code.
    return totals.failed == 0 ? ExitOk : ExitSomeFailed;
}

// The usage summary here omits the quality options and --settle. The full list is in usage.
const CliRegistration registration{"sync", "sync --format FORMAT [--copy PATTERNS] [--delete] [--jobs N] [--shard K/N] "
                                   "[--watch] SOURCE MIRROR",
                                   "keep a mirror of a folder tree in one format", &runSync};

} // namespace

} // namespace tonvera::cli

#include "SyncCommand.moc"
