#include "components/audiooutput/AudioOutput.h"

#include "components/audiooutput/SoundSink.h"
#include "components/modules/Module.h"

#include <QIODevice>
#include <QMutex>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tonvera::audiooutput {

namespace {
constexpr int TickMs = 50;             // position notifications and the end check
constexpr int DeviceBufferMs = 200;    // what the sound server holds ahead of the speaker
constexpr int HistorySeconds = 4;      // samples kept behind the device for recentSamples
constexpr size_t MarksKept = 512;      // pulls remembered for mapping played frames to source positions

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

// The reading thread and what it shares with the owner's thread: the blocks read ahead and the
// commands. Everything but `source`, `thread` and the constants is guarded by `mutex`.
struct AudioOutput::Reader {
    SampleSource* source = nullptr;
    int channels = 0;
    qint64 blockFrames = 0;
    qint64 aheadFrames = 0;
    // Called on the reading thread with the mutex held; they only post to the owner's thread.
    std::function<void(quint64 generation)> blockReady;
    std::function<void(quint64 generation, const SourceError&)> failed;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<SourceBlock> blocks;
    qint64 frontOffset = 0;      // samples of the front block already pulled
    qint64 queuedFrames = 0;
    quint64 generation = 0;      // raised by every command; a read of an older one is dropped
    bool running = false;
    bool seekPending = false;
    qint64 seekTarget = 0;
    bool ended = false;          // the source gave its last block in this generation
    bool quit = false;
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] {
                return quit || (running && (seekPending || (!ended && queuedFrames < aheadFrames)));
            });
            if (quit)
                return;
            const quint64 asked = generation;
            SourceError error;
            if (seekPending) {
                seekPending = false;
                const qint64 target = seekTarget;
                lock.unlock();
                const qint64 reached = source->seek(target, error);
                lock.lock();
                if (asked == generation && reached < 0) {
                    running = false;
                    failed(asked, error);
                }
                continue;
            }
            lock.unlock();
            SourceBlock block;
            const bool ok = source->read(blockFrames, block, error);
            lock.lock();
            if (asked != generation)
                continue;
            if (!ok) {
                running = false;
                failed(asked, error);
                continue;
            }
            const qint64 frames = block.samples.size() / channels;
            if (frames == 0) {
                ended = true;
                continue;
            }
            block.samples.resize(frames * channels);
            queuedFrames += frames;
            blocks.push_back(std::move(block));
            blockReady(asked);
        }
    }

    // Drops what was read ahead and idles (or, with seekTo, seeks and reads ahead again).
    void command(bool runFrom, qint64 seekTo = 0)
    {
        {
            std::lock_guard lock(mutex);
            ++generation;
            blocks.clear();
            frontOffset = 0;
            queuedFrames = 0;
            ended = false;
            running = runFrom;
            seekPending = runFrom;
            seekTarget = seekTo;
        }
        wake.notify_one();
    }
};

// The device's view of the reader's blocks (pull mode, on the owner's thread), with a history of the
// samples handed over so that the ones at the played position can be given back, and marks that map
// the device's frame count to source positions. Unbuffered: what readData gives is what the device took.
class AudioOutput::SampleQueue : public QIODevice {
public:
    SampleQueue(Reader& reader, int channels, qint64 historyFrames, std::function<void()> pulled)
        : m_reader(reader), m_channels(channels), m_history(size_t(historyFrames * channels), 0),
          m_onPulled(std::move(pulled))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        std::lock_guard lock(m_reader.mutex);
        return (m_reader.queuedFrames * m_channels - m_reader.frontOffset) * 2;
    }
    bool atEnd() const override
    {
        std::lock_guard lock(m_reader.mutex);
        return m_reader.ended && m_reader.blocks.empty();
    }

    // A new run: the device's frame count starts again from 0.
    void restartCount()
    {
        m_pulledFrames = 0;
        m_marks.clear();
        std::fill(m_history.begin(), m_history.end(), qint16(0));
    }
    qint64 pulledFrames() const { return m_pulledFrames; }
    // Percent of full scale the device is given from the next pull on (0 to 100).
    void setVolume(int percent) { m_volume = percent; }

    // The source position of the device's frame `played` (counted from the last reset).
    qint64 positionAt(qint64 played, qint64 fallback) const
    {
        auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), played,
                                     [](qint64 frame, const Mark& m) { return frame < m.outputFrame; });
        if (mark == m_marks.begin())
            return m_marks.empty() ? fallback : m_marks.front().position;
        --mark;
        return mark->position + (played - mark->outputFrame);
    }

    // Samples of device frames [first, first + frames); zeros where not kept.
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
        const qint64 wanted = maxBytes / 2 / m_channels * m_channels;   // samples, whole frames
        qint64 given = 0;
        auto* out = reinterpret_cast<qint16*>(data);
        {
            std::lock_guard lock(m_reader.mutex);
            while (given < wanted && !m_reader.blocks.empty()) {
                const SourceBlock& block = m_reader.blocks.front();
                const qint64 offset = m_reader.frontOffset;
                const qint64 n = std::min<qint64>(block.samples.size() - offset, wanted - given);
                m_marks.push_back({m_pulledFrames, block.position + offset / m_channels});
                std::memcpy(out + given, block.samples.constData() + offset, size_t(n) * 2);
                if (m_volume != 100)
                    for (qint64 i = given; i < given + n; ++i)
                        out[i] = qint16(out[i] * m_volume / 100);
                keep(block.samples.constData() + offset, n);
                given += n;
                m_reader.frontOffset += n;
                if (m_reader.frontOffset == block.samples.size()) {
                    m_reader.blocks.pop_front();
                    m_reader.frontOffset = 0;
                }
            }
            m_reader.queuedFrames -= given / m_channels;
        }
        while (m_marks.size() > MarksKept)
            m_marks.pop_front();
        if (given > 0) {
            m_reader.wake.notify_one();
            m_onPulled();
        }
        return given * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Mark {
        qint64 outputFrame;
        qint64 position;
    };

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

    Reader& m_reader;
    int m_channels;
    int m_volume = 100;
    qint64 m_pulledFrames = 0;
    std::deque<Mark> m_marks;
    std::vector<qint16> m_history;  // ring of frames, frame k at (k mod kept)
    std::function<void()> m_onPulled;
};

AudioOutput::AudioOutput(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<tonvera::audiooutput::SourceError>();
    m_ticker.setInterval(TickMs);
    connect(&m_ticker, &QTimer::timeout, this, &AudioOutput::tick);
}

AudioOutput::~AudioOutput() { close(); }

namespace {

QMutex deviceLock;
QString deviceId;   // the chosen output device; empty: the default

} // namespace

void AudioOutput::chooseDevice(const QString& id)
{
    const QMutexLocker lock(&deviceLock);
    deviceId = id;
}

QString AudioOutput::chosenDevice()
{
    const QMutexLocker lock(&deviceLock);
    return deviceId;
}

int AudioOutput::deviceCount()
{
    const SoundModule& module = soundModule();
    return module.deviceCount ? module.deviceCount(chosenDevice().toUtf8().constData()) : 0;
}

QString AudioOutput::deviceProblem()
{
    const SoundModule& module = soundModule();
    if (!module.deviceCount)
        return tr("No sound output: the sound module cannot be loaded (%1).").arg(module.error);
    const QString named = chosenDevice();
    if (module.deviceCount(named.toUtf8().constData()) > 0)
        return {};
    if (!named.isEmpty())
        return tr("No sound output: the sound device \"%1\" is not there.").arg(named);
    return tr("No sound output: no sound device is available (is the sound server running?).");
}

void AudioOutput::fail(ResultCode code, const QString& why)
{
    m_lastResult = code;
    m_lastError = why;
}

bool AudioOutput::open(int rate, int channels, SampleSource* source)
{
    close();
    if (rate < 1000 || rate > 384000 || channels < 1 || channels > 2 || !source) {
        fail(ErrorFormat, tr("cannot play %1 Hz with %2 channels").arg(rate).arg(channels));
        return false;
    }
    const SoundModule& module = soundModule();
    if (!module.openSink) {
        fail(ErrorNoDevice, tr("no sound output: the sound module cannot be loaded (%1)").arg(module.error));
        return false;
    }
    // The server's buffer for this stream: short enough that a pause or a seek is heard at once, long
    // enough that a busy owner's thread does not starve it.
    SinkOpenResult result = SinkOpenResult::Ok;
    m_sink.reset(module.openSink(chosenDevice().toUtf8().constData(), rate, channels, DeviceBufferMs, &result));
    if (!m_sink) {
        if (result == SinkOpenResult::Format)
            fail(ErrorFormat, tr("the sound device cannot play %1 Hz with %2 channels").arg(rate).arg(channels));
        else
            fail(ErrorNoDevice, deviceProblem().isEmpty() ? tr("no usable sound output device") : deviceProblem());
        return false;
    }
    // Raised from inside the sink's own notification: acted on after it, so that an owner that closes
    // the output in answer does not delete the sink under it.
    m_sink->onDeviceFailed = [this] {
        QMetaObject::invokeMethod(this, [this, run = m_reader->generation] {
            if (!m_playing || m_reader->generation != run)   // a later run is not the one that failed
                return;
            stop();
            fail(ErrorDevice, tr("the sound device failed while playing (the sound server may have stopped)"));
            emit errorOccurred(ErrorDevice);
        }, Qt::QueuedConnection);
    };
    m_rate = rate;
    m_channels = channels;

    m_reader = std::make_unique<Reader>();
    m_reader->generation = m_lastGeneration;   // counts on: a post of an earlier reader matches none of this one's
    m_reader->source = source;
    m_reader->channels = channels;
    m_reader->blockFrames = framesForTime(BlockMs);
    m_reader->aheadFrames = framesForTime(ReadAheadMs);
    m_reader->blockReady = [this](quint64 generation) {
        QMetaObject::invokeMethod(this, [this, generation] {
            if (m_playing && m_reader && m_reader->generation == generation)   // only this thread raises it
                emit m_queue->readyRead();   // a sink that found the queue short waits for this
        }, Qt::QueuedConnection);
    };
    m_reader->failed = [this](quint64 generation, const SourceError& error) {
        QMetaObject::invokeMethod(this, [this, generation, error] { onReaderFailed(generation, error); },
                                  Qt::QueuedConnection);
    };
    m_queue = std::make_unique<SampleQueue>(*m_reader, channels, qint64(rate) * HistorySeconds,
                                            [this] { onPulled(); });
    m_queue->setVolume(m_volume);
    m_reader->thread = std::thread([reader = m_reader.get()] { reader->run(); });
    m_lastResult = ResultOk;
    m_lastError.clear();
    return true;
}

void AudioOutput::setVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
    if (m_queue)
        m_queue->setVolume(m_volume);
}

void AudioOutput::close()
{
    stop();
    if (m_reader) {
        {
            std::lock_guard lock(m_reader->mutex);
            m_reader->quit = true;
        }
        m_reader->wake.notify_one();
        m_reader->thread.join();
        m_lastGeneration = m_reader->generation;
    }
    m_sink.reset();
    m_queue.reset();
    m_reader.reset();
    m_rate = 0;
    m_channels = 0;
}

bool AudioOutput::play(qint64 from)
{
    if (!isOpen()) {
        fail(ErrorNotOpen, tr("no output is open"));
        return false;
    }
    stop();
    m_reader->command(true, from);
    m_startPosition = from;
    m_stoppedPosition = from;
    if (!m_sink->start(m_queue.get())) {
        stop();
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
    return true;
}

void AudioOutput::stop()
{
    m_ticker.stop();
    if (m_playing)
        m_stoppedPosition = position();
    m_playing = false;
    if (m_sink)
        m_sink->stop();
    if (m_reader)
        m_reader->command(false);
    if (m_queue)
        m_queue->restartCount();
}

void AudioOutput::onReaderFailed(quint64 generation, const SourceError& error)
{
    // Posted before a close() or by a reader of an earlier open(): not this run's failure.
    if (!m_playing || !m_reader)
        return;
    {
        std::lock_guard lock(m_reader->mutex);
        if (generation != m_reader->generation)
            return;
    }
    stop();
    m_lastError = error.why;
    emit sourceFailed(error);
}

void AudioOutput::onPulled()
{
    if (m_startLatencyMs < 0)
        m_startLatencyMs = m_sincePlay.elapsed();
    m_sinceLastPull.restart();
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

qint64 AudioOutput::position() const
{
    if (!m_playing)
        return m_stoppedPosition;
    return m_queue->positionAt(playedFrames(), m_startPosition);
}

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
    const qint64 at = position();
    if (at != m_lastReported) {
        m_lastReported = at;
        emit positionChanged(at);
    }
    if (!m_playing)   // the owner stopped in answer
        return;
    // The end: the source has given its last block, all of it was pulled, and the device has played
    // what it took (or, should its clock stall at the very end, has had that long and a margin).
    bool dry = false;
    {
        std::lock_guard lock(m_reader->mutex);
        dry = m_reader->ended && m_reader->blocks.empty();
    }
    const qint64 pulled = m_queue->pulledFrames();
    const qint64 behind = pulled - playedFrames();
    if (dry && !m_ended
        && (behind <= framesForTime(TickMs) / 2 || m_sinceLastPull.elapsed() > timeForFrames(behind) + 500)) {
        m_ended = true;
        const qint64 end = m_queue->positionAt(pulled, m_startPosition);
        stop();
        m_stoppedPosition = end;
        emit positionChanged(end);
        emit playbackEnded();
    }
}

} // namespace tonvera::audiooutput
