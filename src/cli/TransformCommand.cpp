// tonvera-cli transform: one step of the effects workbench from the command line, run exactly as the
// window runs it (same defaults, selection and output name), or --list for the table of effects.
#include "cli/CliCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "tools/transform/Workbench.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

namespace tonvera::cli {

namespace {

using namespace tonvera::transform;

const char* const Usage =
    "Usage: tonvera-cli transform --effect NAME [--PARAM VALUE ...] [--start PCT] [--end PCT] [--out DIR] FILE\n"
    "       tonvera-cli transform --chain --effect A [--PARAM VALUE ...] --effect B ... FILE\n"
    "       tonvera-cli transform --list\n"
    "  FILE is any audio file the converter reads (WAV, MP3, WMA, Ogg, Opus, FLAC, M4A, VOX).\n"
    "  Writes <name>_<effect>.wav (16-bit stereo at the input's rate; \"<name>_<effect> (2).wav\"... when the\n"
    "  name is taken) beside FILE, or in DIR: the frames\n"
    "  between --start and --end percent of FILE (default 10 and 90, as the workbench) pass through the\n"
    "  effect, the rest is copied unchanged. NAME in any case; PARAMs as --list shows them.\n"
    "  --chain             the effects given, in their order, each on the result of the one before, into\n"
    "                      one file <name>_chain.wav; each --PARAM belongs to the --effect before it\n"
    "  --eq G1,...,G12     the Equalizer's twelve gains in dB (31 Hz to 16 kHz)\n"
    "  --curve HZ:DB,...   the FFTFilter's curve (default flat)\n";

// Every argument error ends runTransform through here, printing the problem and the full usage
// text to stderr and returning ExitUsage.
int usage(const QString& problem)
{
    std::fprintf(stderr, "tonvera-cli transform: %s\n%s", qPrintable(problem), Usage);
    return ExitUsage;
}

// Up to ten significant digits without trailing zeros: 0.5 prints "0.5" and 20000 prints "20000".
QString number(double v) { return QString::number(v, 'g', 10); }

void printList()
{
    std::printf("Effects (tonvera-cli transform --effect NAME):\n");
    // Each effect lists its special options (--eq for the Equalizer, --curve where the effect
    // takes a curve) before its numeric parameters with range, default and meaning.
    for (const EffectInfo& e : effectTable()) {
        std::printf("\n%-18s %s\n", qPrintable(e.name), qPrintable(e.summary));
        if (e.name == QLatin1String("Equalizer"))
            std::printf("  %-14s %s\n", "--eq", "twelve gains in dB, comma-separated (or each band alone below)");
        if (e.takesCurve)
            std::printf("  %-14s %s\n", "--curve", "HZ:DB,HZ:DB,... points of the curve (default flat at 0 dB)");
        for (const ParamInfo& p : e.params) {
            const QString range = QStringLiteral("%1 to %2 %3").arg(number(p.minimum), number(p.maximum), p.unit).trimmed();
            std::printf("  --%-12s %-22s default %-6s %s\n", qPrintable(p.key), qPrintable(range),
                        qPrintable(number(p.defaultValue)), qPrintable(p.meaning));
        }
    }
}

// The command line's observer: a progress bar; failed rows are printed.
class CliObserver : public RunObserver {
public:
    explicit CliObserver(const QString& label) : m_bar(label) {}
    void progress(double fraction) override { m_bar.progress(fraction); }
    bool stopRequested() override { return interrupted(); }
    // Log rows are dropped; a failure reaches the user through the run's result instead.
    void logRow(const LogRow&) override {}
    void finish() { m_bar.finish(); }

private:
    TerminalProgress m_bar;
};

bool parsePercent(const QString& text, int* out)
{
    bool ok = false;
    // Only whole numbers from 0 to 100 pass; "10.5" or "101" fail and leave *out unchanged.
    const int v = text.toInt(&ok);
    if (!ok || v < 0 || v > 100)
        return false;
    *out = v;
    return true;
}

bool parseCurve(const QString& text, QVector<CurvePoint>* curve)
{
    curve->clear();
    // "100:-3,1000:2" gives two points. Empty items between commas are skipped, but a pair without
    // exactly one colon, a negative frequency or a gain outside -120 to 120 dB fails the whole
    // curve.
    for (const QString& pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = pair.split(QLatin1Char(':'));
        bool okHz = false, okDb = false;
        if (parts.size() != 2)
            return false;
        const double hz = parts[0].toDouble(&okHz), db = parts[1].toDouble(&okDb);
        if (!okHz || !okDb || !std::isfinite(hz) || !std::isfinite(db) || hz < 0 || db < -120 || db > 120)
            return false;
        curve->push_back({hz, db});
    }
    // A text with no points, such as "" or ",", is refused.
    return !curve->isEmpty();
}

// One --effect NAME and the --PARAM VALUE options that follow it (those before the first --effect belong
// to the first).
struct EffectOptions {
    QString name;
    QVector<QPair<QString, QString>> params;
};

// Sets the parameters of options on bench; an error text for the user, empty when they are good.
QString applyParams(const EffectInfo* info, const EffectOptions& options, Workbench& bench)
{
    for (const auto& [key, value] : options.params) {
        // Only an effect that takes a curve reads "curve" here; for any other effect the key is
        // looked up below as an ordinary parameter.
        if (key == QLatin1String("curve") && info->takesCurve) {
            QVector<CurvePoint> curve;
            if (!parseCurve(value, &curve))
                return QStringLiteral("--curve takes HZ:DB pairs separated by commas");
            bench.setCurve(curve);
            continue;
        }
        QStringList keys{key}, values{value};
        // --eq becomes one value per Equalizer parameter, taken in table order, so "--eq
        // 0,0,3,..." sets the third band to 3.
        if (key == QLatin1String("eq") && info->name == QLatin1String("Equalizer")) {
            values = value.split(QLatin1Char(','));
            if (values.size() != 12)
                return QStringLiteral("--eq takes twelve gains separated by commas");
            keys.clear();
            for (const ParamInfo& p : info->params)
                keys << p.key;
        }
        for (int k = 0; k < keys.size(); ++k) {
            // Each value is checked against its parameter's range before it is set. The first bad
            // one returns at once, and runTransform then exits without running anything.
            const int index = info->paramIndex(keys[k]);
            if (index < 0)
                return QStringLiteral("%1 has no parameter --%2 (see --list)").arg(info->name, keys[k]);
            const ParamInfo& p = info->params[index];
            bool ok = false;
            const double v = values[k].trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v) || v < p.minimum || v > p.maximum)
                return QStringLiteral("--%1 takes %2 to %3").arg(p.key, number(p.minimum), number(p.maximum));
            bench.setValue(info->name, p.key, v);
        }
    }
    return {};
}

int runTransform(const QStringList& args)
{
    // --list anywhere on the line wins over every other argument.
    if (args.contains(QStringLiteral("--list"))) {
        printList();
        return ExitOk;
    }
    QString outDir, file;
    QVector<EffectOptions> effects;
    QVector<QPair<QString, QString>> leading;   // parameters before the first --effect
    bool chain = false;
    int start = 10, end = 90;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            if (!file.isEmpty())
                return usage(QStringLiteral("one FILE at a time"));
            file = a;
            continue;
        }
        if (a == QLatin1String("--chain")) {
            chain = true;
            continue;
        }
        // Every option except --chain takes the next argument as its value.
        if (i + 1 >= args.size())
            return usage(QStringLiteral("%1 needs a value").arg(a));
        const QString value = args[++i];
        // Only the first effect inherits the leading parameters. Any other "--X VALUE" goes to the
        // latest effect, lowercased and without "--": "--effect A --Gain 3" gives A the pair
        // ("gain", "3").
        if (a == QLatin1String("--effect"))
            effects.push_back({value, effects.isEmpty() ? leading : QVector<QPair<QString, QString>>()});
        else if (a == QLatin1String("--out"))
            outDir = value;
        else if (a == QLatin1String("--start")) {
            if (!parsePercent(value, &start))
                return usage(QStringLiteral("--start takes 0 to 100"));
        } else if (a == QLatin1String("--end")) {
            if (!parsePercent(value, &end))
                return usage(QStringLiteral("--end takes 0 to 100"));
        } else
            (effects.isEmpty() ? leading : effects.last().params).push_back({a.mid(2).toLower(), value});
    }
    if (effects.isEmpty())
        return usage(QStringLiteral("--effect is required"));
    if (effects.size() > 1 && !chain)
        return usage(QStringLiteral("several --effect options go with --chain (applied in the order given)"));
    QStringList steps;
    // Names are resolved before the file is checked, and steps keeps the table's spelling, so a
    // name typed in any case runs under the table name.
    for (const EffectOptions& e : effects) {
        const EffectInfo* info = findEffect(e.name);
        if (!info)
            return usage(QStringLiteral("no effect is called '%1' (see --list)").arg(e.name));
        steps << info->name;
    }
    if (file.isEmpty())
        return usage(QStringLiteral("no FILE given"));

    Workbench bench;
    bench.setInputPath(file);
    bench.setSelection(start, end);
    // An equal start and end passes this check.
    if (start > end)
        return usage(QStringLiteral("--start is beyond --end"));
    for (const EffectOptions& e : effects) {
        const QString problem = applyParams(findEffect(e.name), e, bench);
        if (!problem.isEmpty())
            return usage(problem);
    }

    // The input is checked before any folder is made or any output is written, and the message
    // comes from the workbench.
    const Workbench::RunResult input = bench.checkInput();
    if (input != Workbench::RunResult::Done) {
        std::fprintf(stderr, "tonvera-cli: %s\n", qPrintable(terminalSafe(Workbench::messageFor(input, file))));
        return ExitSomeFailed;
    }
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
        std::fprintf(stderr, "tonvera-cli: cannot create the folder %s\n", qPrintable(terminalSafe(outDir)));
        return ExitSomeFailed;
    }
    // The bar's label is the effect name, or for a chain the names joined by "+", e.g. "A+B".
    CliObserver observer(chain ? steps.join(QLatin1Char('+')) : steps.first());
    QString why, written;
    bool ok = false;
    if (chain) {
        const TransformReport report = bench.runChain(steps, observer, outDir);
        // A chain counts as done when it wrote an output; if no failure is reported, the reason
        // shown is "stopped".
        ok = !report.outputs.isEmpty();
        written = report.outputs.value(0);
        why = report.failures.isEmpty() ? QStringLiteral("stopped") : report.failures.first().reason;
    } else {
        ok = bench.runStep(steps.first(), observer, outDir, &why, &written);
    }
    // The bar's line is ended first so the path or error that follows gets a line of its own.
    observer.finish();
    if (!ok) {
        std::fprintf(stderr, "tonvera-cli: %s: %s\n", qPrintable(terminalSafe(file)), qPrintable(terminalSafe(why)));
        return ExitSomeFailed;
    }
    // Only the written path goes to stdout, while progress and errors go to stderr, so a script
    // can capture the path alone.
    std::printf("%s\n", qPrintable(terminalSafe(QDir::toNativeSeparators(written))));
    return ExitOk;
}

const CliRegistration registration{
    "transform", "transform [--chain] --effect NAME [--PARAM VALUE ...] ... [--start PCT] [--end PCT] [--out DIR] FILE",
    "apply one effect of the workbench (--list shows them)", &runTransform};

} // namespace

} // namespace tonvera::cli
