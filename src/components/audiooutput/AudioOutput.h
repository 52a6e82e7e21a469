// AudioOutput: sound output of 16-bit interleaved sample blocks through a SoundSink (Qt Multimedia's
// QAudioSink, in the module tonvera-audio), pulled by the device. The owner queues blocks (enqueue) and is asked for more (dataRequested) whenever the
// queue runs low; it learns where the device stands (positionChanged) and when everything queued has
// been played (playbackEnded).
//
// Units: a frame is one sample per channel. Positions count frames the device has really played since
// the last play() (from QAudioSink::processedUSecs, not from what was queued or handed over).
//
// The device: the system's default output, or the one whose id the environment variable
// TONVERA_AUDIO_DEVICE names (a PulseAudio sink name here); when that device is not there, no device
// is usable. Everything runs on the thread that owns the object (the user-interface thread).
//
// Open and close follow one contract: open() closes first and then tries; close() frees everything
// and is safe to call twice. Not copyable.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <memory>

namespace tonvera::audiooutput {

class SampleQueue;
class SoundSink;

class AudioOutput : public QObject {
    Q_OBJECT
public:
    // Error codes of errorOccurred and lastResult() (0 is success).
    enum ResultCode {
        ResultOk = 0,
        ErrorNoDevice = -1,     // no usable output device
        ErrorFormat = -2,       // the device cannot take 16-bit samples of this rate and channel count
        ErrorNotOpen = -3,      // play() or enqueue() before a successful open()
        ErrorStart = -4,        // the device refused to start
        ErrorDevice = -5,       // the device failed while playing (it went away, or the server did)
    };

    explicit AudioOutput(QObject* parent = nullptr);
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Number of usable output devices: 0 when none (or when TONVERA_AUDIO_DEVICE names a missing one).
    static int deviceCount();

    // Prepares output of 16-bit samples at rate (Hz) with channels (1 or 2). Nothing plays yet.
    bool open(int rate, int channels);
    void close();
    bool isOpen() const { return m_rate > 0; }

    // (Re)starts output: queued blocks are dropped, the played count starts again from 0, and the
    // device begins to pull. False (lastResult() negative) when the device cannot start.
    bool play();
    // Stops output and drops the queue. Raises no playbackEnded.
    void stop();
    bool isPlaying() const { return m_playing; }

    // Queues a block to be played after those already queued. Samples are interleaved; a block of
    // fewer samples than one frame is ignored.
    void enqueue(const QVector<qint16>& samples);
    void enqueue(const qint16* samples, qint64 frames);

    qint64 framesForTime(int milliseconds) const;    // frames that last that long at the open rate
    qint64 timeForFrames(qint64 frames) const;       // milliseconds, whole (rounded down)

    // The sampleCount samples (interleaved) that ended at the played position; zeros stand in for
    // anything before the first frame played. Empty when nothing is open.
    QVector<qint16> recentSamples(int sampleCount) const;
    qint64 playedFrames() const;                     // since the last play()
    qint64 queuedFrames() const;                     // queued and not yet taken by the device

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    int lastResult() const { return m_lastResult; }
    QString errorString() const { return m_lastError; }

    // Milliseconds from the last play() to the first frames handed to the sound server; -1 before that.
    qint64 startLatencyMs() const { return m_startLatencyMs; }

signals:
    // The queue has room for another block. Raised again after each enqueue while it stays low.
    void dataRequested();
    // Frames played since the last play(), about every 50 ms while playing.
    void positionChanged(qint64 frames);
    // Everything queued has been played and nothing more came when it was asked for.
    void playbackEnded();
    void errorOccurred(int code);

private:
    void fail(ResultCode code, const QString& why);
    void requestIfLow();
    void tick();
    void onPulled(qint64 frames);

    std::unique_ptr<SoundSink> m_sink;
    std::unique_ptr<SampleQueue> m_queue;
    QTimer m_ticker;
    QElapsedTimer m_sincePlay;
    QElapsedTimer m_sinceLastPull;
    int m_rate = 0;
    int m_channels = 0;
    bool m_playing = false;
    bool m_requestPending = false;
    bool m_ended = false;
    qint64 m_lastReported = -1;
    qint64 m_startLatencyMs = -1;
    int m_lastResult = ResultOk;
    QString m_lastError;
};

} // namespace tonvera::audiooutput
