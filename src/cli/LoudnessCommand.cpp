// tonvera-cli loudness [--json] [--write] FILE...: integrated loudness (LUFS), loudness range (LU) and
// true peak (dBTP) of audio files after EBU R128; --write adds the ReplayGain 2.0 tags of every file,
// with the album's over all the files given. Files are decoded several at once (one per core).
#include "cli/CliCommand.h"
#include "cli/TerminalText.h"
#include "common/Job.h"
#include "convert/ReplayGain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tonvera::cli {
namespace {

using namespace tonvera::convert;

struct FileLoudness {
    std::shared_ptr<const loudness::Meter> meter;
    QString error;
    QString damage;   // a damaged file, measured as far as it could be read
};

// Every file measured, several at once; in the order given.
std::vector<FileLoudness> measureAll(const QStringList& files)
{
    std::vector<FileLoudness> results(size_t(files.size()));
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < files.size(); i = next++)
            results[size_t(i)].meter = measureFile(files[i], &results[size_t(i)].error, &results[size_t(i)].damage);
    };
    runOnThreads(qBound(1, QThread::idealThreadCount(), int(files.size())), work);
    return results;
}

QJsonValue number(double value, int decimals)
{
    if (!std::isfinite(value))
        return QJsonValue::Null;   // silence has no loudness
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonObject describe(const loudness::Measurement& m)
{
    return {{"integrated", number(m.integrated, 2)}, {"range", number(m.range, 2)}, {"truePeak", number(m.truePeakDb(), 2)}};
}

QString text(const loudness::Measurement& m)
{
    const auto shown = [](double v, const char* unit) {
        return std::isfinite(v) ? QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QLatin1String(unit)) : QStringLiteral("-inf %1").arg(QLatin1String(unit));
    };
    return QStringLiteral("integrated %1, range %2, true peak %3")
        .arg(shown(m.integrated, "LUFS"), shown(m.range, "LU"), shown(m.truePeakDb(), "dBTP"));
}

int runLoudness(const QStringList& args)
{
    bool json = false, write = false, optionsDone = false;
    QStringList files;
    for (const QString& a : args) {
        if (optionsDone || !a.startsWith("--"))
            files << a;
        else if (a == "--")
            optionsDone = true;
        else if (a == "--json")
            json = true;
        else if (a == "--write")
            write = true;
        else {
            std::fprintf(stderr, "tonvera-cli loudness: unknown option '%s'\n", qPrintable(a));
            return ExitUsage;
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "Usage: tonvera-cli loudness [--json] [--write] FILE...\n");
        return ExitUsage;
    }
    const std::vector<FileLoudness> results = measureAll(files);
    std::vector<const loudness::Meter*> meters;
    for (const FileLoudness& r : results)
        meters.push_back(r.meter.get());
    const loudness::Measurement album = loudness::Meter::together(meters);

    bool someFailed = false;
    QJsonArray all;
    for (size_t i = 0; i < results.size(); ++i) {
        const QString& path = files[int(i)];
        QJsonObject o{{"path", path}};
        QString error = results[i].error;
        if (results[i].meter) {
            const loudness::Measurement track = results[i].meter->measurement();
            o = describe(track);
            o.insert("path", path);
            if (write && !writeReplayGain(path, replayGainFields(path, track, &album), false, &error))
                error = QStringLiteral("cannot write the ReplayGain tags: %1").arg(error);
            else if (write && !std::isfinite(track.integrated))
                error = QStringLiteral("no track gain written: the file is silence, which has no loudness");
            else
                error.clear();
            if (!json)
                std::printf("%s: %s\n", qPrintable(terminalSafe(path)), qPrintable(text(track)));
            if (!results[i].damage.isEmpty()) {
                someFailed = true;
                o.insert("damage", results[i].damage);
                std::fprintf(stderr, "tonvera-cli loudness: %s: %s; measured as far as it could be read\n",
                             qPrintable(terminalSafe(path)), qPrintable(terminalSafe(results[i].damage)));
            }
        }
        if (!error.isEmpty()) {
            someFailed = true;
            o.insert("error", error);
            std::fprintf(stderr, "tonvera-cli loudness: %s: %s\n", qPrintable(terminalSafe(path)), qPrintable(terminalSafe(error)));
        }
        all.append(o);
    }
    if (json)
        std::printf("%s", terminalSafeJson(QJsonDocument(all).toJson(QJsonDocument::Indented)).constData());
    else if (files.size() > 1)
        std::printf("Album: %s\n", qPrintable(text(album)));
    return someFailed ? ExitSomeFailed : ExitOk;
}

const CliRegistration registration{"loudness", "loudness [--json] [--write] FILE...",
                                   "EBU R128 loudness and true peak of audio files; --write adds ReplayGain tags",
                                   &runLoudness};

} // namespace
} // namespace tonvera::cli
