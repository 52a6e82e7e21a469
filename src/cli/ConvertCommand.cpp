// tonvera-cli convert --mode CODE [--out DIR] [--jobs N] [quality options] [--name TEMPLATE]
// [--keep-tree ROOT] [--replaygain track|album] FILE...: the window's file conversion from the command
// line: the same modes, writer settings, output naming and per-file conversion.
#include "cli/CliCommand.h"
#include "cli/QualityOptions.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "settings/OutputFolder.h"
#include "convert/ConversionJob.h"
#include "convert/NameTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

namespace tonvera::cli {

namespace {

using namespace tonvera::convert;

int usage(const char* problem)
{
    std::fprintf(stderr, "tonvera-cli convert: %s\nUsage: tonvera-cli convert --mode CODE [--out DIR] [--jobs N] [--keep-partial]\n"
                         "                           [--name TEMPLATE] [--keep-tree ROOT] [--replaygain track|album] FILE...\n"
                         "  --out           the output folder (default ~/ConvertedAudio; its last level is created)\n"
                         "  --jobs          files converted at once (default: the number of cores)\n"
                         "  --keep-partial  an interrupted file keeps what was written under its final name\n"
                         "                  (by default its unfinished output is removed)\n"
                         "%s"
                         "  --name          output names from the source's tags (\"%%track%% %%title%%\";\n"
                         "                  \"%%albumartist%%/%%album%%/%%track%% %%title%%\" makes folders; also %%artist%%,\n"
                         "                  %%year%%, %%genre%%); a source without a title keeps its file name, as every\n"
                         "                  source does without --name\n"
                         "  --keep-tree     keep the folders below ROOT that hold the sources under the output folder\n"
                         "  --replaygain    write ReplayGain 2.0 tags measured while converting: per track, or per\n"
                         "                  track and album (the files that go into one folder)\n"
                         "  Outputs never replace a file: a name in use becomes \"name (2).ext\".\n"
                         "Modes:", problem, QualityOptionsHelp);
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
    bool keepPartial = false;
    TargetQualities qualities;
    QString problem;
    QString nameTemplate, treeRoot;   // no template: the outputs keep their sources' names
    ReplayGainMode replayGain = ReplayGainMode::Off;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (optionsDone || !a.startsWith(QLatin1String("--")))
            files << a;
        else if (a == "--")
            optionsDone = true;
        else if (a == "--mode" && hasValue)
            modeCode = args[++i].toUpper();
        else if (a == "--keep-partial")
            keepPartial = true;
        else if (a == "--out" && hasValue)
            outDir = args[++i];
        else if (const OptionRead read = readQualityOption(args, i, qualities, &problem); read != OptionRead::NotQuality) {
            if (read == OptionRead::Bad)
                return usage(qPrintable(problem));
        } else if (a == "--name" && hasValue) {
            nameTemplate = args[++i];
        } else if (a == "--keep-tree" && hasValue) {
            treeRoot = args[++i];
            if (!QFileInfo(treeRoot).isDir())
                return usage(qPrintable(QStringLiteral("--keep-tree: no folder %1").arg(treeRoot)));
        } else if (a == "--replaygain" && hasValue) {
            const std::optional<ReplayGainMode> mode = replayGainModeOf(args[++i]);
            if (!mode)
                return usage("--replaygain takes track or album");
            replayGain = *mode;
        }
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
        std::fprintf(stderr, "tonvera-cli: %s\n", qPrintable(terminalSafe(why)));
        return ExitSomeFailed;
    }

    ConversionRequest request;
    for (const QString& file : files)
        request.items.append({file, true, QString()});
    request.outputFolder = outDir;
    request.modeCode = QString::fromLatin1(mode->code);
    request.jobs = jobs;
    request.keepPartial = keepPartial;
    request.qualities = qualities;
    request.nameTemplate = nameTemplate;
    request.treeRoot = treeRoot;
    request.replayGain = replayGain;
    TerminalRun run(QStringLiteral("Converting"));
    const JobReport report = convertFiles(request, run);
    run.finish();
    for (const FileFailure& f : report.failures)
        std::fprintf(stderr, "tonvera-cli: %s: %s\n", qPrintable(terminalSafe(f.source)), qPrintable(terminalSafe(f.reason)));
    for (const FileFailure& f : report.warnings)
        std::fprintf(stderr, "tonvera-cli: %s: %s; kept\n", qPrintable(terminalSafe(f.source)), qPrintable(terminalSafe(f.reason)));
    for (const FileFailure& f : report.notices)
        std::fprintf(stderr, "tonvera-cli: %s: %s\n", qPrintable(terminalSafe(f.source)), qPrintable(terminalSafe(f.reason)));
    if (interrupted()) {
        if (!report.keptPartial.isEmpty())
            std::fprintf(stderr, "tonvera-cli: interrupted; kept as far as written: %s\n",
                         qPrintable(terminalSafe(report.keptPartial.join(QStringLiteral(", ")))));
        if (!report.removed.isEmpty())
            std::fprintf(stderr, "tonvera-cli: interrupted; unfinished output removed for: %s\n",
                         qPrintable(terminalSafe(report.removed.join(QStringLiteral(", ")))));
        if (report.keptPartial.isEmpty() && report.removed.isEmpty())
            std::fprintf(stderr, "tonvera-cli: interrupted; no unfinished output was in hand\n");
        return ExitSomeFailed;
    }
    return report.failures.isEmpty() && report.warnings.isEmpty() ? ExitOk : ExitSomeFailed;
}

const CliRegistration registration{"convert", "convert --mode CODE [--out DIR] [--jobs N] [--keep-partial] [--m4a aac|alac] "
                                   "[--name TEMPLATE] [--keep-tree ROOT] [--replaygain track|album] FILE...",
                                   "convert files as the conversion window does", &runConvert};

} // namespace

} // namespace tonvera::cli
