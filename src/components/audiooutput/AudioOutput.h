// AudioOutput: sound output of 16-bit interleaved samples read from a SampleSource through a SoundSink
// (Qt Multimedia's QAudioSink, in the module tonvera-audio).
//
// Threads: the owner's thread (the window's) makes every call, runs the sink's pulls (a copy out of the
// queue) and gets every signal. A reading thread that the output owns from open() to close() does all
// the source's work (seeking, decoding, drive reads) and keeps a bounded queue of blocks filled ahead
// of the device; it never touches the sink or the owner's objects. Commands (play from a place, stop,
// close) reach it through a locked slot and a generation count, so a block read for an earlier command
// is dropped, and a slow read never holds up the owner's thread. close() joins the reading thread; it
// waits at most for the one read in progress.
//
// Units: a frame is one sample per channel. A source position is the source's own count of frames (a
// file's frames, a disc's sample frames); position() is the source position of the frame the device is
// playing now, from what it has really played (QAudioSink::processedUSecs), not from what was queued.
//
// The device: the system's default output, or the one chooseDevice names by its id (a PulseAudio sink
// name here); when that device is not there, no device is usable.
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

class SoundSink;

// One block of a source: interleaved samples and the source position of its first frame.
struct SourceBlock {
    QVector<qint16> samples;
    qint64 position = 0;
};

// Why a source failed: its own error code (negative) and a short reason.
struct SourceError {
    int code = 0;
    QString why;
};

// What an AudioOutput plays. Called only on the output's reading thread, between open() and close().
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Moves the reading place to position; the place reached, or -1 with error set.
    virtual qint64 seek(qint64 position, SourceError& error) = 0;
    // Reads the next block of at most maxFrames frames; an empty block at the end. False with error set.
    virtual bool read(qint64 maxFrames, SourceBlock& block, SourceError& error) = 0;
};

class AudioOutput : public QObject {
    Q_OBJECT
public:
    // Error codes of errorOccurred and lastResult() (0 is success).
    enum ResultCode {
        ResultOk = 0,
        ErrorNoDevice = -1,     // no usable output device
        ErrorFormat = -2,       // the device cannot take 16-bit samples of this rate and channel count
        ErrorNotOpen = -3,      // play() before a successful open()
        ErrorStart = -4,        // the device refused to start
        ErrorDevice = -5,       // the device failed while playing (it went away, or the server did)
    };

    // Frames per block read from the source, in milliseconds of audio, and how much is kept read ahead.
    static constexpr int BlockMs = 200;
    static constexpr int ReadAheadMs = 400;

    explicit AudioOutput(QObject* parent = nullptr);
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The output device every AudioOutput plays on, by its id (empty: the system's default). The front
    // ends choose it once at start (TONVERA_AUDIO_DEVICE); tests choose their own sink.
    static void chooseDevice(const QString& id);
    static QString chosenDevice();
    // Number of usable output devices: 0 when none (or when the chosen device is not there).
    static int deviceCount();
    // Why no device is usable, for the user; empty when one is.
    static QString deviceProblem();

    // Prepares output of 16-bit samples at rate (Hz) with channels (1 or 2) from source, which must
    // outlive close(), and starts the reading thread. Nothing plays yet.
    bool open(int rate, int channels, SampleSource* source);
    // Stops, joins the reading thread and frees the device.
    void close();
    bool isOpen() const { return m_rate > 0; }

    // (Re)starts output at the source position from: what was queued is dropped, the reading thread
    // seeks and reads ahead, the device begins to pull. False (lastResult() negative) when the device
    // cannot start. Returns at once: the seek and the reads happen on the reading thread.
    bool play(qint64 from);
    // Stops output and drops the queue; the reading thread idles. Raises no playbackEnded.
    void stop();
    bool isPlaying() const { return m_playing; }

    // The source position of the frame playing now; from play() until the first frames are heard, its
    // start. While stopped, where the last run stood.
    qint64 position() const;
    qint64 framesForTime(int milliseconds) const;    // frames that last that long at the open rate
    qint64 timeForFrames(qint64 frames) const;       // milliseconds, whole (rounded down)

    // The sampleCount samples (interleaved) that ended at the played position; zeros stand in for
    // anything before the first frame played. Empty when nothing is open.
    QVector<qint16> recentSamples(int sampleCount) const;
    qint64 playedFrames() const;                     // since the last play()

    // The loudness of what is played, in percent of the source's (0 to 100, clamped); kept across
    // open() and close(). It takes effect with the next frames the device pulls.
    void setVolume(int percent);
    int volume() const { return m_volume; }

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    int lastResult() const { return m_lastResult; }
    QString errorString() const { return m_lastError; }

    // Milliseconds from the last play() to the first frames handed to the sound server; -1 before that.
    qint64 startLatencyMs() const { return m_startLatencyMs; }

signals:
    // The position moved (about every 50 ms while playing): the source position playing now.
    void positionChanged(qint64 position);
    // Everything the source gave has been played.
    void playbackEnded();
    // The device failed; output has stopped.
    void errorOccurred(int code);
    // The source failed; output has stopped. error.code is the source's own code.
    void sourceFailed(const tonvera::audiooutput::SourceError& error);

private:
    struct Reader;
    class SampleQueue;
    void fail(ResultCode code, const QString& why);
    void tick();
    void onPulled();
    void onReaderFailed(quint64 generation, const SourceError& error);

    std::unique_ptr<SoundSink> m_sink;
    std::unique_ptr<Reader> m_reader;
    quint64 m_lastGeneration = 0;  // of the last reader closed: the next one counts on from it
    std::unique_ptr<SampleQueue> m_queue;
    QTimer m_ticker;
    QElapsedTimer m_sincePlay;
    QElapsedTimer m_sinceLastPull;
    int m_rate = 0;
    int m_channels = 0;
    int m_volume = 100;
    bool m_playing = false;
    bool m_ended = false;
    qint64 m_startPosition = 0;    // of the current or last run
    qint64 m_stoppedPosition = 0;  // where the last run stood when it stopped
    qint64 m_lastReported = -1;
    qint64 m_startLatencyMs = -1;
    int m_lastResult = ResultOk;
    QString m_lastError;
};

} // namespace tonvera::audiooutput
