#include "Sound.h"

#include "Tools.h"
#include "components/audiooutput/AudioOutput.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testtools {

namespace {
struct Sink {
    QByteArray name;
    QByteArray module;
    ~Sink()
    {
        if (!module.isEmpty())   // as the application object ends, when no event loop is left for QProcess
            std::system(("pactl unload-module " + module + " >/dev/null 2>&1").constData());
    }
};

// This test program's sink, made on first use. It goes with the application object, not at exit: the
// test programs end without the exit handlers.
Sink* programSink = nullptr;

void unloadProgramSink()
{
    delete programSink;
    programSink = nullptr;
}

Sink* makeSink()
{
    auto* sink = new Sink;
    const QByteArray name = "tonvera_test_" + QByteArray::number(QCoreApplication::applicationPid());
    const ToolResult r = run("pactl", {"load-module", "module-null-sink", "sink_name=" + QString::fromLatin1(name),
                                       QStringLiteral("rate=%1").arg(SinkRate),
                                       QStringLiteral("channels=%1").arg(SinkChannels), "format=s16le"},
                             10000);
    if (r.exitCode != 0)
        return sink;
    sink->module = r.out.trimmed();
    // Qt learns of new sinks from the server's events; wait until it lists this one.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        for (const QAudioDevice& d : QMediaDevices::audioOutputs())
            if (d.id() == name) {
                sink->name = name;
                qputenv("TONVERA_AUDIO_DEVICE", name);   // for the programs the tests start
                tonvera::audiooutput::AudioOutput::chooseDevice(QString::fromUtf8(name));
                return sink;
            }
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return sink;
}
} // namespace

QByteArray privateSink()
{
    if (!programSink) {
        programSink = makeSink();
        qAddPostRoutine(unloadProgramSink);
    }
    return programSink->name;
}

Recording::Recording() : m_parec(std::make_unique<QProcess>()), m_file(std::make_unique<QTemporaryFile>())
{
    // Into a file, not a pipe: a test blocked on another program must not stall the recorder.
    m_file->open();
    m_parec->start("parec", {"-d", QString::fromLatin1(privateSink() + ".monitor"), "--raw", "--format=s16le",
                             QStringLiteral("--rate=%1").arg(SinkRate), QStringLiteral("--channels=%1").arg(SinkChannels),
                             "--latency-msec=10", m_file->fileName()});
    m_parec->waitForStarted(5000);
    // The stream is connected once parec has written its first bytes (silence).
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(m_file->fileName()).size() == 0 && waited.elapsed() < 3000)
        QThread::msleep(10);
}

Recording::~Recording()
{
    if (m_parec->state() != QProcess::NotRunning) {
        m_parec->kill();
        m_parec->waitForFinished(3000);
    }
}

QVector<qint16> Recording::stop()
{
    m_parec->terminate();
    m_parec->waitForFinished(5000);
    const QByteArray bytes = m_file->readAll();
    QVector<qint16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
    return samples;
}

SoundSpan soundSpan(const QVector<qint16>& stereo, int threshold)
{
    SoundSpan span;
    for (qint64 f = 0; f < stereo.size() / 2; ++f) {
        if (std::abs(stereo[f * 2]) >= threshold || std::abs(stereo[f * 2 + 1]) >= threshold) {
            if (span.first < 0)
                span.first = f;
            span.last = f;
        }
    }
    return span;
}

QVector<qint16> framesOf(const QVector<qint16>& stereo, qint64 first, qint64 count)
{
    first = std::clamp<qint64>(first, 0, stereo.size() / 2);
    count = std::clamp<qint64>(count, 0, stereo.size() / 2 - first);
    return stereo.mid(first * 2, count * 2);
}

std::vector<std::pair<qint64, qint64>> silentGaps(const QVector<qint16>& stereo, qint64 minFrames, int threshold)
{
    std::vector<std::pair<qint64, qint64>> gaps;
    const SoundSpan span = soundSpan(stereo, threshold);
    // A sine passes zero every half period: silence is a run without any loud sample in it.
    qint64 runStart = -1;
    for (qint64 f = span.first; f <= span.last && f >= 0; ++f) {
        const bool loud = std::abs(stereo[f * 2]) >= threshold || std::abs(stereo[f * 2 + 1]) >= threshold;
        if (!loud && runStart < 0)
            runStart = f;
        if (loud && runStart >= 0) {
            if (f - runStart >= minFrames)
                gaps.emplace_back(runStart, f - runStart);
            runStart = -1;
        }
    }
    return gaps;
}

} // namespace testtools
