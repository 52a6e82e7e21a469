#include "components/audiooutput/AudioOutput.h"

#include "components/audiooutput/SoundSink.h"
#include "components/modules/Module.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

namespace tonvera::audiooutput {

namespace {
constexpr int TickMs = 50;             // position notifications and the end check
constexpr int LowWaterMs = 400;        // the queue asks for more below this much audio
constexpr int DeviceBufferMs = 200;    // what the sound server holds ahead of the speaker
constexpr int HistorySeconds = 4;      // samples kept behind the device for recentSamples

// The module tonvera-audio, loaded on first use.
struct SoundModule {
    DeviceCountFunction* deviceCount = nullptr;
    OpenSinkFunction* openSink = nullptr;
    QString error;  // why it is not there, when it is not
};

const SoundModule& soundModule()
{
    static const SoundModule module = [] {
        SoundModule m;
        // Callers see no device at all; the reason goes to standard error once.
        if (!modules::load(QStringLiteral("tonvera-audio"),
                           {modules::symbol("tonvera_sound_device_count", m.deviceCount),
                            modules::symbol("tonvera_open_sound_sink", m.openSink)},
                           &m.error))
            qWarning("the sound module cannot be loaded (%s)", qPrintable(m.error));
        return m;
    }();
    return module;
}
} // namespace

// The blocks queued for the device, read by QAudioSink in pull mode, and a history of the samples
// handed over so that the ones at the played position can be given back. Samples, not bytes, are
// counted everywhere but in readData.
class SampleQueue : public QIODevice {
public:
    SampleQueue(int channels, qint64 historyFrames, std::function<void(qint64)> pulled)
        : m_channels(channels), m_history(size_t(historyFrames * channels), 0), m_onPulled(std::move(pulled))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64(m_queuedSamples) * 2 + QIODevice::bytesAvailable(); }

    void append(const qint16* samples, qint64 count)
    {
        m_blocks.emplace_back(samples, samples + count);
        m_queuedSamples += count;
        emit readyRead();   // a sink that found the queue short waits for this before it pulls again
    }
    void clear()
    {
        m_blocks.clear();
        m_offset = 0;
        m_queuedSamples = 0;
        m_pulledFrames = 0;
        std::fill(m_history.begin(), m_history.end(), qint16(0));
    }
    qint64 queuedFrames() const { return m_queuedSamples / m_channels; }
    qint64 pulledFrames() const { return m_pulledFrames; }

    // Samples of frames [first, first + frames) as handed to the device; zeros where not kept.
    QVector<qint16> history(qint64 first, qint64 frames) const
    {
        QVector<qint16> out(frames * m_channels, 0);
        const qint64 kept = qint64(m_history.size()) / m_channels;
        for (qint64 f = 0; f < frames; ++f) {
            const qint64 frame = first + f;
            if (frame < 0 || frame >= m_pulledFrames || frame < m_pulledFrames - kept)
                continue;
            const size_t at = size_t((frame % kept) * m_channels);
            for (int c = 0; c < m_channels; ++c)
                out[f * m_channels + c] = m_history[at + c];
        }
        return out;
    }

protected:
    qint64 readData(char* data, qint64 maxBytes) override
    {
        const qint64 wantFrames = maxBytes / 2 / m_channels;
        qint64 given = 0;   // samples
        auto* out = reinterpret_cast<qint16*>(data);
        while (given < wantFrames * m_channels && !m_blocks.empty()) {
            const std::vector<qint16>& block = m_blocks.front();
            const qint64 n = std::min<qint64>(qint64(block.size()) - m_offset, wantFrames * m_channels - given);
            std::memcpy(out + given, block.data() + m_offset, size_t(n) * 2);
            keep(block.data() + m_offset, n);
            given += n;
            m_offset += n;
            if (m_offset == qint64(block.size())) {
                m_blocks.pop_front();
                m_offset = 0;
            }
        }
        m_queuedSamples -= given;
        if (given > 0)
            m_onPulled(given / m_channels);
        return given * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void keep(const qint16* samples, qint64 count)
    {
        // Blocks hold whole frames, so count is a whole number of frames.
        const qint64 kept = qint64(m_history.size()) / m_channels;
        for (qint64 i = 0; i < count; i += m_channels) {
            const size_t at = size_t((m_pulledFrames % kept) * m_channels);
            std::memcpy(m_history.data() + at, samples + i, size_t(m_channels) * 2);
            ++m_pulledFrames;
        }
    }

    int m_channels;
    std::deque<std::vector<qint16>> m_blocks;
    qint64 m_offset = 0;            // samples of the front block already handed over
    qint64 m_queuedSamples = 0;
    qint64 m_pulledFrames = 0;
    std::vector<qint16> m_history;  // ring of frames, frame k at (k mod kept)
    std::function<void(qint64)> m_onPulled;
};

AudioOutput::AudioOutput(QObject* parent) : QObject(parent)
{
    m_ticker.setInterval(TickMs);
    connect(&m_ticker, &QTimer::timeout, this, &AudioOutput::tick);
}

AudioOutput::~AudioOutput() { close(); }

int AudioOutput::deviceCount()
{
    const SoundModule& module = soundModule();
    return module.deviceCount ? module.deviceCount() : 0;
}

void AudioOutput::fail(ResultCode code, const QString& why)
{
    m_lastResult = code;
    m_lastError = why;
}

bool AudioOutput::open(int rate, int channels)
{
    close();
    if (rate < 1000 || rate > 384000 || channels < 1 || channels > 2) {
        fail(ErrorFormat, tr("cannot play %1 Hz with %2 channels").arg(rate).arg(channels));
        return false;
    }
    const SoundModule& module = soundModule();
    if (!module.openSink) {
        fail(ErrorNoDevice, tr("no sound output: the sound module cannot be loaded (%1)").arg(module.error));
        return false;
    }
    // The server's buffer for this stream: short enough that a pause or a seek is heard at once, long
    // enough that a busy user-interface thread does not starve it.
    SinkOpenResult result = SinkOpenResult::Ok;
    m_sink.reset(module.openSink(rate, channels, DeviceBufferMs, &result));
    if (!m_sink) {
        if (result == SinkOpenResult::Format)
            fail(ErrorFormat, tr("the sound device cannot play %1 Hz with %2 channels").arg(rate).arg(channels));
        else
            fail(ErrorNoDevice, tr("no usable sound output device"));
        return false;
    }
    m_sink->onDeviceFailed = [this] {
        if (!m_playing)
            return;
        fail(ErrorDevice, tr("the sound device failed while playing"));
        stop();
        emit errorOccurred(ErrorDevice);
    };
    m_rate = rate;
    m_channels = channels;
    m_queue = std::make_unique<SampleQueue>(channels, qint64(rate) * HistorySeconds,
                                            [this](qint64 frames) { onPulled(frames); });
    m_lastResult = ResultOk;
    m_lastError.clear();
    return true;
}

void AudioOutput::close()
{
    stop();
    m_sink.reset();
    m_queue.reset();
    m_rate = 0;
    m_channels = 0;
}

bool AudioOutput::play()
{
    if (!isOpen()) {
        fail(ErrorNotOpen, tr("no output is open"));
        return false;
    }
    stop();  // drops the queue
    if (!m_sink->start(m_queue.get())) {
        fail(ErrorStart, tr("the sound device could not be started"));
        return false;
    }
    m_playing = true;
    m_ended = false;
    m_lastReported = -1;
    m_startLatencyMs = -1;
    m_sincePlay.start();
    m_sinceLastPull.start();
    m_ticker.start();
    m_lastResult = ResultOk;
    m_lastError.clear();
    requestIfLow();  // the first block; an owner with nothing left to give lets playback end at once
    return true;
}

void AudioOutput::stop()
{
    m_ticker.stop();
    m_playing = false;
    m_requestPending = false;
    if (m_sink)
        m_sink->stop();
    if (m_queue)
        m_queue->clear();
}

void AudioOutput::enqueue(const QVector<qint16>& samples)
{
    if (m_channels > 0)
        enqueue(samples.constData(), samples.size() / m_channels);
}

void AudioOutput::enqueue(const qint16* samples, qint64 frames)
{
    if (!isOpen() || frames < 1)
        return;
    m_queue->append(samples, frames * m_channels);
    m_requestPending = false;
    // A sink that ran dry waits for a pull; resume() would not be needed in pull mode, the timer pulls.
    requestIfLow();
}

void AudioOutput::requestIfLow()
{
    if (!m_playing || m_requestPending || m_queue->queuedFrames() >= framesForTime(LowWaterMs))
        return;
    m_requestPending = true;
    // Asked for after the current event: the device's read must not run into the owner's enqueue.
    QMetaObject::invokeMethod(this, [this] {
        if (m_playing && m_requestPending)
            emit dataRequested();
    }, Qt::QueuedConnection);
}

void AudioOutput::onPulled(qint64)
{
    if (m_startLatencyMs < 0)
        m_startLatencyMs = m_sincePlay.elapsed();
    m_sinceLastPull.restart();
    requestIfLow();
}

qint64 AudioOutput::framesForTime(int milliseconds) const { return qint64(m_rate) * milliseconds / 1000; }

qint64 AudioOutput::timeForFrames(qint64 frames) const { return m_rate > 0 ? frames * 1000 / m_rate : 0; }

qint64 AudioOutput::playedFrames() const
{
    if (!m_sink || !m_playing)
        return 0;
    const qint64 played = m_sink->processedUSecs() * m_rate / 1000000;
    return std::min(played, m_queue->pulledFrames());
}

qint64 AudioOutput::queuedFrames() const { return m_queue ? m_queue->queuedFrames() : 0; }

QVector<qint16> AudioOutput::recentSamples(int sampleCount) const
{
    if (!isOpen() || sampleCount <= 0)
        return {};
    const qint64 frames = sampleCount / m_channels;
    return m_queue->history(playedFrames() - frames, frames);
}

void AudioOutput::tick()
{
    if (!m_playing)
        return;
    const qint64 played = playedFrames();
    if (played != m_lastReported) {
        m_lastReported = played;
        emit positionChanged(played);
    }
    if (!m_playing)   // the owner stopped in answer
        return;
    // The end: nothing queued, nothing more came when asked, and the device has played what it took
    // (or, should its clock stall at the very end, has had that long and a margin since the last pull).
    const qint64 pulled = m_queue->pulledFrames();
    const bool dry = m_queue->queuedFrames() == 0 && m_requestPending;
    const qint64 behind = pulled - played;
    if (dry && !m_ended
        && (behind <= framesForTime(TickMs) / 2 || m_sinceLastPull.elapsed() > timeForFrames(behind) + 500)) {
        m_ended = true;
        m_ticker.stop();
        m_playing = false;
        m_sink->stop();
        emit positionChanged(pulled);
        emit playbackEnded();
    }
}

} // namespace tonvera::audiooutput
