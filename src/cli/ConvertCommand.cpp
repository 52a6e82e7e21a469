// tonvera-cli convert --mode CODE [--out DIR] [--jobs N] FILE...: the window's file conversion from the
// command line: the same modes, writer settings, output naming and per-file conversion.
#include "cli/CliCommand.h"
#include "cli/TerminalProgress.h"
#include "settings/OutputFolder.h"
#include "convert/ConversionJob.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

namespace tonvera::cli {

namespace {

using namespace tonvera::convert;

// One terminal bar for the whole run: the mean progress of all files. Each worker thread reports
// through its own Slot; the shared bar is drawn under a lock.
class RunProgress {
public:
    explicit RunProgress(int files) : m_bar(QStringLiteral("Converting")), m_fractions(files, 0.0) {}

    class Slot : public ConversionObserver {
    public:
        Slot(RunProgress& run, int index) : m_run(run), m_index(index) {}
        void progress(double fraction) override { m_run.set(m_index, fraction); }
        bool stopRequested() override { return interrupted(); }

    private:
        RunProgress& m_run;
        int m_index;
    };

    void set(int index, double fraction)
    {
        QMutexLocker lock(&m_mutex);
        m_fractions[index] = fraction;
        double sum = 0;
        for (double f : m_fractions)
            sum += f;
        m_bar.progress(sum / double(m_fractions.size()));
    }

    // A line of its own for a failed file, above the bar.
    void report(const QString& source, const QString& reason)
    {
        QMutexLocker lock(&m_mutex);
        m_bar.finish();
        std::fprintf(stderr, "tonvera-cli: %s: %s\n", qPrintable(source), qPrintable(reason));
    }

    void finish()
    {
        QMutexLocker lock(&m_mutex);
        m_bar.finish();
    }

private:
    QMutex m_mutex;
    TerminalProgress m_bar;
    QVector<double> m_fractions;
};

int usage(const char* problem)
{
    std::fprintf(stderr, "tonvera-cli convert: %s\nUsage: tonvera-cli convert --mode CODE [--out DIR] [--jobs N] FILE...\n"
                         "  --out   the output folder (default ~/ConvertedAudio; its last level is created)\n"
                         "  --jobs  files converted at once (default: the number of cores)\n"
                         "  Outputs never replace a file: a name in use becomes \"name (2).ext\".\n"
                         "Modes:", problem);
    for (const char* code : modes::JobOrder)
        std::fprintf(stderr, " %s", code);
    std::fprintf(stderr, "\n");
    return ExitUsage;
}

int runConvert(const QStringList& args)
{
    QString modeCode, outDir = settings::defaultOutFolder();
    int jobs = QThread::idealThreadCount();
    QStringList files;
    bool optionsDone = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (optionsDone || !a.startsWith(QLatin1String("--")))
            files << a;
        else if (a == "--")
            optionsDone = true;
        else if (a == "--mode" && hasValue)
            modeCode = args[++i].toUpper();
        else if (a == "--out" && hasValue)
            outDir = args[++i];
        else if (a == "--jobs" && hasValue) {
            bool ok = false;
            jobs = args[++i].toInt(&ok);
            if (!ok || jobs < 1)
                return usage("--jobs takes a number of 1 or more");
        } else
            return usage(qPrintable(QStringLiteral("unknown or incomplete option '%1'").arg(a)));
    }
    const modes::FileMode* mode = modes::fileMode(modeCode);
    if (!mode)
        return usage(modeCode.isEmpty() ? "--mode is required" : "unknown mode");
    if (files.isEmpty())
        return usage("no files given");

    QString why;
    if (!createOutputFolder(outDir, &why)) {
        std::fprintf(stderr, "tonvera-cli: %s\n", qPrintable(why));
        return ExitSomeFailed;
    }

    const WriterSetup setup = passSetup(*mode);
    OutputNamer namer(outDir);
    RunProgress run(int(files.size()));
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    QMutex keptLock;
    QStringList kept;   // outputs cut short by an interruption
    auto worker = [&] {
        for (int i = next++; i < files.size() && !interrupted(); i = next++) {
            RunProgress::Slot slot(run, i);
            const FileOutcome outcome = convertFile(*mode, setup, files[i], QFileInfo(files[i]).fileName(), namer, slot);
            slot.progress(1.0);
            if (outcome.status == FileOutcome::Failed) {
                ++failures;
                run.report(files[i], outcome.reason);
            } else if (!outcome.warning.isEmpty()) {
                ++failures;
                run.report(files[i], outcome.warning + QStringLiteral("; kept as ") + outcome.output);
            }
            if (outcome.status == FileOutcome::Cancelled) {
                QMutexLocker lock(&keptLock);
                kept << outcome.output;
            }
        }
    };
    // More workers than a few per core only compete for the cores; a worker the system cannot start is
    // reported and the run goes on with those it has.
    const int workers = qMin(qMin(jobs, int(files.size())), 4 * qMax(1, QThread::idealThreadCount()));
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "tonvera-cli: cannot start more than %d worker(s): %s\n", t, e.what());
            break;
        }
    }
    worker();
    for (std::thread& t : threads)
        t.join();
    run.finish();
    if (interrupted()) {
        std::fprintf(stderr, "tonvera-cli: interrupted; %s%s\n",
                     kept.isEmpty() ? "no file was in hand" : "kept as far as written: ",
                     qPrintable(kept.join(QStringLiteral(", "))));
        return ExitSomeFailed;
    }
    return failures > 0 ? ExitSomeFailed : ExitOk;
}

const CliRegistration registration{"convert", "convert --mode CODE [--out DIR] [--jobs N] FILE...",
                                   "convert files as the conversion window does", &runConvert};

} // namespace

} // namespace tonvera::cli
