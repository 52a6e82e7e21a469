#include "tools/transform/Workbench.h"

#include "components/audiofile/AudioFile.h"
#include "convert/OutputNaming.h"
#include "tools/transform/EffectStep.h"

#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace tonvera::transform {

const QVector<TabStep>& stepsOfTab(int tab)
{
    static const QVector<TabStep> tabs[TabCount] = {
        {{"Invert", "chInvert", {}},
         {"Reverse", "chReverse", {}},
         {"Silence", "chSilence", {}},
         {"Amplify", "chAmplify", {}},
         {"Normalize", "chNormalize", {}},
         {"Fade", "chFade", {}},
         {"Vibrato", "chVibrato", {}},
         {"Compressor", "chCompressor", {}},
         {"Expander", "chCompressor", "Compressor"}},
        {{"Delay", "chDelay", {}},
         {"Phaser", "chPhaser", "Delay"},
         {"Flanger", "chFlanger", {}},
         {"Reverb", "chReverb", {}}},
        {{"LowPass", "chLowPass", {}},
         {"HighPass", "chHighPass", {}},
         {"BandPass", "chBandPass", {}},
         {"Notch", "chNotch", {}},
         {"LowShelf", "chLowShelf", {}},
         {"HighShelf", "chHighShelf", {}}},
        {{"Equalizer", {}, {}}},
        {{"Resample", "chResample", {}},
         {"AddNoise", "chAddNoise", {}},
         {"MixArray", "chMixArray", {}},
         {"DeleteSilence", "chDeleteSilence", {}},
         {"Envelope", "chEnvelope", {}},
         {"MixStereoChannels", "chMixStereo", {}},
         {"Trim", "chTrim", {}}},
        {{"FFTFilter", "chFFTFilter", {}}},
    };
    static const QVector<TabStep> none;
    return tab >= 0 && tab < TabCount ? tabs[tab] : none;
}

namespace {
// The effect whose parameters a step takes (itself, unless a tab step says otherwise).
QString settingsOwner(const QString& effect)
{
    for (int tab = 0; tab < TabCount; ++tab)
        for (const TabStep& s : stepsOfTab(tab))
            if (s.step.compare(effect, Qt::CaseInsensitive) == 0)
                return s.paramsOf.isEmpty() ? s.step : s.paramsOf;
    const EffectInfo* info = findEffect(effect);
    return info ? info->name : effect;
}
} // namespace

Workbench::Workbench()
{
    for (const EffectInfo& e : effectTable())
        m_settings.insert(e.name, e.defaults());
}

void Workbench::setInputPath(const QString& path)
{
    m_inputPath = path;
    m_input = splitInputPath(path);
}

void Workbench::setSelection(int startPercent, int endPercent)
{
    m_start = std::clamp(startPercent, 0, 100);
    m_end = std::clamp(endPercent, 0, 100);
}

const EffectSettings& Workbench::settings(const QString& effect) const
{
    static const EffectSettings none;
    const auto it = m_settings.constFind(settingsOwner(effect));
    return it == m_settings.constEnd() ? none : *it;
}

void Workbench::setValue(const QString& effect, const QString& key, double value)
{
    const QString owner = settingsOwner(effect);
    const EffectInfo* info = findEffect(owner);
    const int index = info ? info->paramIndex(key) : -1;
    if (index < 0 || !std::isfinite(value))
        return;  // NaN would pass any range check; the value stays as it was
    const ParamInfo& p = info->params[index];
    m_settings[owner].values[index] = std::clamp(value, p.minimum, p.maximum);
}

void Workbench::setCurve(const QVector<CurvePoint>& curve) { m_settings[QStringLiteral("FFTFilter")].curve = curve; }

void Workbench::setChecked(const QString& check, bool checked)
{
    if (checked)
        m_unchecked.remove(check);
    else
        m_unchecked.insert(check, true);
}

bool Workbench::isChecked(const QString& check) const { return !m_unchecked.contains(check); }

namespace {
QString outputPath(const InputName& input, const QString& step, const QString& outFolder)
{
    const QString name = outputFileName(input.base, step);
    return outFolder.isEmpty() ? input.folder + name : QDir(outFolder).filePath(name);
}

// The name a step's output would take now: the first free of "<name>", "<name> (2)"...
QString freeOutputPath(const QString& wanted)
{
    const QFileInfo fi(wanted);
    return convert::OutputNamer(fi.absolutePath()).freeName(fi.fileName(), QStringLiteral(".wav"));
}
} // namespace

QString Workbench::outputPathFor(const QString& step, const QString& outFolder) const
{
    return outputPath(m_input, step, outFolder);
}

LogRow Workbench::row(LogPicture picture, const QString& operation, const QString& file)
{
    return {picture, QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), operation, file};
}

Workbench::RunResult Workbench::checkInput() const
{
    const QFileInfo info(m_inputPath);
    if (m_inputPath.isEmpty() || !info.exists() || !info.isFile())
        return RunResult::NoInput;
    AudioFile probe;
    probe.openRead(m_inputPath);
    if (probe.lastResult() == AudioFile::ErrorNotFound)
        return RunResult::NoInput;
    return probe.formatName().isEmpty() ? RunResult::BadFormat : RunResult::Done;
}

QString Workbench::messageFor(RunResult result, const QString& inputPath)
{
    switch (result) {
    case RunResult::NoInput:
        return QStringLiteral("Input File Isn't Exist: ") + inputPath;
    case RunResult::BadFormat:
        return QStringLiteral("Input File Format Isn't Correct: ") + inputPath;
    default:
        return {};
    }
}

Workbench::RunResult Workbench::runTab(int tab, RunObserver& observer)
{
    if (m_running)
        return RunResult::Busy;
    const RunResult check = checkInput();
    if (check != RunResult::Done)
        return check;
    m_running = true;
    const QString inputPath = m_inputPath;
    const InputName input = m_input;
    const int start = m_start, end = m_end;
    observer.logRow(row(LogPicture::StartEnd, QStringLiteral("Start transform"), QStringLiteral("-")));
    for (const TabStep& step : stepsOfTab(tab)) {
        if (!step.check.isEmpty() && !isChecked(step.check))
            continue;
        runOne(step.step, observer, inputPath, input, start, end, {}, nullptr, nullptr);
        if (observer.stopRequested())
            break;
    }
    observer.logRow(row(LogPicture::StartEnd, QStringLiteral("End transform"), QStringLiteral("-")));
    m_running = false;
    return RunResult::Done;
}

bool Workbench::runStep(const QString& step, RunObserver& observer, const QString& outFolder, QString* why,
                        QString* written)
{
    if (m_running) {
        if (why)
            *why = QStringLiteral("a run is going on");
        return false;
    }
    m_running = true;
    const bool ok = runOne(step, observer, m_inputPath, m_input, m_start, m_end, outFolder, why, written);
    m_running = false;
    return ok;
}

bool Workbench::runOne(const QString& step, RunObserver& observer, const QString& inputPath, const InputName& input,
                       int start, int end, const QString& outFolder, QString* why, QString* written)
{
    const EffectInfo* info = findEffect(step);
    QString reason;
    bool ok = false;
    if (!info) {
        reason = QStringLiteral("no effect is called %1").arg(step);
    } else if (start > end) {
        reason = QStringLiteral("the start position is beyond the end position; nothing written");
    } else {
        const QString output = freeOutputPath(outputPath(input, info->name, outFolder));
        observer.logRow(row(LogPicture::Step, info->name, QFileInfo(output).fileName()));
        observer.progress(0);
        StepJob job{inputPath, output, start, end, info, settings(info->name)};
        ok = runEffectStep(job, observer, &reason, written);
    }
    if (!ok)
        observer.logRow(row(LogPicture::Failed, info ? info->name : step, reason));
    if (why)
        *why = reason;
    return ok;
}

} // namespace tonvera::transform
