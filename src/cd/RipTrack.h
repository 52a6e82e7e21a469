// Extraction of one CD track (frames first .. end - 1 of an open drive) into a WAV or an MP3 file, on
// worker threads. Frames are read 26 at a time (three tries per block) on the calling thread, which
// polls the observer's stopRequested() after every block: a stop ends the track after the block in hand
// with what was read so far, as a complete file. A WAV track is written by the reading thread itself;
// an MP3 track is encoded and written on a thread of its own (Mp3TrackEncoder), fed through a bounded
// queue, so that reading the next track can overlap with encoding this one. Nothing here asks the user
// anything: what went wrong comes back in the outcome's messages.
#pragma once
#include "cd/RawFileWriter.h"
#include "common/JobObserver.h"
#include "components/cdrom/Drive.h"
#include "components/lame/Mp3Encoder.h"
#include "components/loudness/LoudnessMeter.h"

#include <QString>
#include <QVector>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tonvera::cd {

constexpr uint32_t FramesPerRead = 26;

enum class RipResult {
    Complete,   // every frame of the range is in the file
    Stopped,    // a stop ended the track: the file holds the frames read so far, as a complete file
    Failed,     // the file could not be written, a read kept failing, or an error ended the track
    NotStarted, // a stop ended the run before the track was begun: nothing was read
};

enum class MessageKind {
    Plain,      // the drive's or the file's error text: shown with the application's title, no icon
    Critical,   // an encoder error or a fault: the box titled "Critical error..." with the critical icon
};

struct RipMessage {
    QString text;
    MessageKind kind = MessageKind::Plain;
};

struct TrackOutcome {
    RipResult result = RipResult::Failed;
    QVector<RipMessage> messages;   // in the order met
    uint32_t framesWritten = 0;     // CD frames the file holds
};

// Where a track's frames go, block by block, from the reading thread.
class TrackSink {
public:
    virtual ~TrackSink() = default;
    // Takes the next block: frames frames of 2352 bytes at data. False when the sink has failed (its
    // reason is in its outcome): reading this track ends.
    virtual bool take(const uint8_t* data, uint32_t frames) = 0;
};

enum class ReadEnd { Done, Stopped, ReadFailed, SinkFailed };

// Reads a whole track into the sink it is given; on ReadFailed, why holds the drive's text.
using TrackRead = std::function<ReadEnd(TrackSink& sink, QString* why)>;

// Reads frames first .. end - 1 into sink block by block, polling observer.stopRequested() after each
// (after the last one too: a stop heard there still counts). On ReadFailed, why holds the drive's text.
ReadEnd readTrack(cdrom::Drive& drive, uint32_t first, uint32_t end, TrackSink& sink, JobObserver& observer,
                  QString* why);

// A WAV track on the calling thread: the 44-byte header, then the frames. A file that ends early (a stop,
// a failed read) gets a header declaring what it holds. path: the file written (a temporary name);
// shown: the name the user knows it by, used in messages. progress(fraction of the track) after every
// block written.
// meter, when given, is fed every block read (its loudness measured on the way).
TrackOutcome ripTrackToWav(cdrom::Drive& drive, const QString& path, const QString& shown, uint32_t first,
                           uint32_t end, JobObserver& observer, loudness::Meter* meter = nullptr);
// The same for a track of frames frames that read() delivers.
TrackOutcome ripTrackToWav(const TrackRead& read, const QString& path, const QString& shown, uint32_t frames,
                           JobObserver& observer);

// Feeds the CD frames handed to it to a loudness meter, then hands them on.
class MeteringSink : public TrackSink {
public:
    MeteringSink(TrackSink& next, loudness::Meter* meter) : m_next(next), m_meter(meter) {}
    bool take(const uint8_t* data, uint32_t frames) override;

private:
    TrackSink& m_next;
    loudness::Meter* m_meter;
};

// Test hook: called on the encoder's thread right before every block is encoded, with the track's frame
// count; null in the program.
using InsideEncoderCall = void (*)(uint32_t trackFrames);

// An MP3 track: the encoder's bytes alone, encoded and written on a thread of its own. start() starts
// the encoder and opens the file on the caller's thread (so that neither failure costs a read); the
// reading thread then hands it blocks (take() waits while the queue is full) and end(). When the stream
// is finished and the file closed, the encoder thread calls whenDone with the outcome (it may change
// it), then ends; wait() returns the outcome. The encoder call runs guarded: a fault in it ends the track
// with the fault's name as a Critical message, the encoder is abandoned, and take() turns false.
// progress(fraction of the track encoded) is called on the encoder's thread.
class Mp3TrackEncoder : public TrackSink {
public:
    // Blocks held at most: 26 of 26 frames, about 1.6 MB or 9 seconds of audio.
    static constexpr size_t QueueBlocks = 26;

    Mp3TrackEncoder(QString path, QString shown, uint32_t frames, JobObserver& observer,
                    std::function<void(TrackOutcome&)> whenDone = {}, InsideEncoderCall hook = nullptr);
    ~Mp3TrackEncoder() override;   // ends the input and waits for the thread

    // False, with the reason in the outcome, when the encoder refuses the configuration, the file cannot
    // be opened or no thread can be had; wait() then returns that outcome at once.
    bool start(const lame::Mp3EncoderConfig& config);
    bool take(const uint8_t* data, uint32_t frames) override;
    // No more blocks: how reading ended, and the drive's text for ReadFailed.
    void end(ReadEnd how, const QString& why = {});
    TrackOutcome wait();

private:
    struct Block {
        std::vector<uint8_t> bytes;
        uint32_t frames = 0;
    };
    void run();
    bool pop(Block& block);
    void giveUp();
    void closeInput();
    bool wrote(bool ok);

    QString m_path, m_shown;
    uint32_t m_frames;
    JobObserver& m_observer;
    std::function<void(TrackOutcome&)> m_whenDone;
    InsideEncoderCall m_hook;
    lame::Mp3Encoder m_encoder;   // used by the encoder thread once it runs
    RawFileWriter m_file;         // likewise
    std::vector<uint8_t> m_output;
    TrackOutcome m_outcome;       // written by the encoder thread, read after it ended
    bool m_writeFailed = false;
    std::thread m_thread;

    std::mutex m_lock;            // guards what follows
    std::condition_variable m_changed;
    std::deque<Block> m_queue;
    bool m_ended = false;         // end() was called
    bool m_failed = false;        // the encoder thread gave up: take() refuses
    ReadEnd m_readEnd = ReadEnd::Done;
    QString m_readError;
};

// A whole MP3 track on the calling thread and one encoder thread: reads, encodes, waits.
TrackOutcome ripTrackToMp3(cdrom::Drive& drive, const QString& path, const QString& shown, uint32_t first,
                           uint32_t end, const lame::Mp3EncoderConfig& config, JobObserver& observer);

} // namespace tonvera::cd
