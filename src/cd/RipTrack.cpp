/*
 * Reads a track's frames from the drive block by block and hands each block to a sink: a WAV
 * writer on the reading thread, or a queue drained by an MP3 encoder thread. readTrack runs the
 * loop with retries and stop polling. ripTrackToWav writes the header first and rewrites it when
 * fewer bytes arrived. Mp3TrackEncoder shares a mutex-guarded queue, end flag, failure flag and
 * read ending between the reader and its thread, and is driven as start, then take per block, then
 * end, then wait. Failures come back as messages in the TrackOutcome.
 */
#include "cd/RipTrack.h"


#include <bit>
#include <system_error>

namespace tonvera::cd {

namespace {

// Blocks reach the meter and the encoder as int16_t samples with no byte swapping, so only
// little-endian hosts can build this.
static_assert(std::endian::native == std::endian::little, "CD frames hold little-endian samples");

// Each block is read up to three times before the track fails.
constexpr int ReadTries = 3;
// 2352 bytes divided by 2 channels of 2 bytes gives 588.
constexpr int64_t SamplesPerFrame = 588;   // stereo sample frames in a CD frame

// Frames a WAV header can declare: its RIFF size must fit in 32 bits.
constexpr uint32_t MaxWavFrames = (UINT32_MAX - 36) / cdrom::FrameBytes;

// Compares end with first before subtracting, so end - first never wraps; first 100 and end 50 is
// refused, while end equal to first is an empty range and passes.
bool validRange(uint32_t first, uint32_t end, uint32_t maxFrames, TrackOutcome& outcome)
{
    if (end >= first && end - first <= maxFrames)
        return true;
    outcome.messages.append({QStringLiteral("Frames %1 to %2 are not a track.").arg(first).arg(end)});
    return false;
}

// Gives, e.g., "Could not write <shown>: <reason>", with the reason taken from the writer.
QString fileError(const QString& what, const QString& shown, const RawFileWriter& file)
{
    return QStringLiteral("%1 %2: %3").arg(what, shown, file.errorString());
}

// Both failure kinds map to Failed, and so does any value outside the listed enumerators, through
// the return after the switch.
RipResult resultOf(ReadEnd end)
{
    switch (end) {
    case ReadEnd::Done: return RipResult::Complete;
    case ReadEnd::Stopped: return RipResult::Stopped;
    case ReadEnd::ReadFailed:
    case ReadEnd::SinkFailed: break;
    }
    return RipResult::Failed;
}

// Writes the blocks of a WAV track; the first write step that fails is reported, with the system's
// reason, and fails the track.
class WavSink : public TrackSink {
public:
    // frames is the whole track's count, used only as the progress denominator.
    WavSink(RawFileWriter& file, QString shown, uint32_t frames, JobObserver& observer, TrackOutcome& outcome)
        : m_file(file), m_shown(std::move(shown)), m_frames(frames), m_observer(observer), m_outcome(outcome)
    {
    }
    bool take(const uint8_t* data, uint32_t frames) override
    {
        // Through readTrack a block is at most 26 frames, i.e. 61152 bytes.
        if (!check(m_file.write(data, frames * cdrom::FrameBytes)))
            return false;
        m_written += frames;
        m_observer.progress(double(m_written) / double(m_frames));
        return true;
    }
    // Only the first failure adds a message; later ones still return false, so the message names
    // the step that failed first.
    bool check(bool ok)
    {
        if (!ok && !m_failed) {
            m_failed = true;
            m_outcome.messages.append({fileError(QStringLiteral("Could not write"), m_shown, m_file)});
        }
        return ok;
    }
    bool failed() const { return m_failed; }
    uint32_t writtenBytes() const { return m_written * cdrom::FrameBytes; }

private:
    RawFileWriter& m_file;
    QString m_shown;
    uint32_t m_frames;
    JobObserver& m_observer;
    TrackOutcome& m_outcome;
    uint32_t m_written = 0;   // frames
    bool m_failed = false;
};

} // namespace

// One buffer is reused for every block; the last block is shorter: a 60-frame track reads 26, 26,
// then 8.
ReadEnd readTrack(cdrom::Drive& drive, uint32_t first, uint32_t end, TrackSink& sink, JobObserver& observer,
                  QString* why)
{
    std::vector<uint8_t> block(FramesPerRead * cdrom::FrameBytes);
    for (uint32_t at = first; at < end;) {
        const uint32_t frames = std::min(FramesPerRead, end - at);
        bool read = false;
        // Retries stop at the first success; on failure the drive's text is whatever the last try
        // left.
        for (int attempt = 0; attempt < ReadTries && !read; ++attempt)
            read = drive.readAudio(at, frames, block.data());
        if (!read) {
            *why = drive.errorString();
            return ReadEnd::ReadFailed;
        }
        if (!sink.take(block.data(), frames))
            return ReadEnd::SinkFailed;
        at += frames;
        // Stop is polled only after the sink took the block, so no read block is dropped; a stop
        // heard after the last block still returns Stopped.
        if (observer.stopRequested())
            return ReadEnd::Stopped;
    }
    return ReadEnd::Done;
}

// A null meter makes this a pass-through; the count passed is in stereo sample frames, e.g. 26 CD
// frames give 15288.
bool MeteringSink::take(const uint8_t* data, uint32_t frames)
{
    if (m_meter)
        m_meter->add(reinterpret_cast<const int16_t*>(data), size_t(frames) * SamplesPerFrame);
    return m_next.take(data, frames);
}

TrackOutcome ripTrackToWav(cdrom::Drive& drive, const QString& path, const QString& shown, uint32_t first,
                           uint32_t end, JobObserver& observer, loudness::Meter* meter)
{
    // The absolute range is checked here; the other overload then only sees the frame count.
    TrackOutcome outcome;
    if (!validRange(first, end, MaxWavFrames, outcome))
        return outcome;
    // Captures by reference, which holds because the lambda is called before this function
    // returns.
    const TrackRead read = [&](TrackSink& sink, QString* why) {
        MeteringSink metered(sink, meter);
        return readTrack(drive, first, end, metered, observer, why);
    };
    return ripTrackToWav(read, path, shown, end - first, observer);
}

TrackOutcome ripTrackToWav(const TrackRead& read, const QString& path, const QString& shown, uint32_t frames,
                           JobObserver& observer)
{
    TrackOutcome outcome;
    // With first 0 this only checks frames ≤ MaxWavFrames, so declared below fits 32 bits.
    if (!validRange(0, frames, MaxWavFrames, outcome))
        return outcome;
    RawFileWriter file;
    if (!file.open(path)) {
        outcome.messages.append({fileError(QStringLiteral("Could not open"), shown, file)});
        return outcome;
    }
    WavSink sink(file, shown, frames, observer, outcome);
    // E.g. 1000 frames declare 2,352,000 bytes.
    const uint32_t declared = frames * cdrom::FrameBytes;
    // Starts as SinkFailed so that a header write that fails, which skips reading, still ends as
    // Failed.
    ReadEnd how = ReadEnd::SinkFailed;
    if (sink.check(file.writeWavHeader(declared))) {
        QString why;
        how = read(sink, &why);
        if (how == ReadEnd::ReadFailed)
            outcome.messages.append({why});
    }
    // A track that ended early gets a header for what it holds: a stop after 52 of 1000 frames
    // declares 122,304 bytes.
    if (sink.writtenBytes() != declared)
        sink.check(file.rewriteWavHeader(sink.writtenBytes()));
    sink.check(file.close());
    // Any write failure overrides how reading ended.
    outcome.result = sink.failed() ? RipResult::Failed : resultOf(how);
    outcome.framesWritten = sink.writtenBytes() / cdrom::FrameBytes;
    return outcome;
}

Mp3TrackEncoder::Mp3TrackEncoder(QString path, QString shown, uint32_t frames, JobObserver& observer,
                                 std::function<void(TrackOutcome&)> whenDone, InsideEncoderCall hook)
    : m_path(std::move(path)), m_shown(std::move(shown)), m_frames(frames), m_observer(observer),
      m_whenDone(std::move(whenDone)), m_hook(hook)
{
}

// Joining here keeps the thread from outliving the members it uses.
Mp3TrackEncoder::~Mp3TrackEncoder() { wait(); }

// Sets only the end flag; m_readEnd stays Done unless end() was called.
void Mp3TrackEncoder::closeInput()
{
    {
        std::lock_guard lock(m_lock);
        m_ended = true;
    }
    m_changed.notify_all();
}

// refuse runs on the caller's thread because no encoder thread exists yet; it sets m_failed so
// take() returns false at once.
bool Mp3TrackEncoder::start(const lame::Mp3EncoderConfig& config)
{
    const auto refuse = [this](RipMessage message) {
        m_outcome.messages.append(std::move(message));
        m_encoder.close();
        m_failed = true;
        if (m_whenDone)
            m_whenDone(m_outcome);
        return false;
    };
    if (const lame::EncoderError code = m_encoder.start(config); code != lame::EncoderError::None)
        return refuse({lame::errorText(code), MessageKind::Critical});
    if (!m_file.open(m_path))
        return refuse({fileError(QStringLiteral("Could not open"), m_shown, m_file)});
    // Room for the largest block's bytes, so that the guarded encoder call allocates nothing.
    m_output.reserve(lame::Mp3Encoder::bytesNeeded(FramesPerRead * SamplesPerFrame));
    try {
        // The thread is created last, so no refusal path has a thread to join.
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        m_file.close();
        return refuse({QStringLiteral("cannot start an encoder thread: %1").arg(QString::fromLocal8Bit(e.what()))});
    }
    return true;
}

// The bytes are copied before locking because data is the reader's reused buffer.
bool Mp3TrackEncoder::take(const uint8_t* data, uint32_t frames)
{
    Block block{std::vector<uint8_t>(data, data + size_t(frames) * cdrom::FrameBytes), frames};
    std::unique_lock lock(m_lock);
    // Back-pressure: the reader waits while 26 blocks are queued, unless the encoder thread has
    // given up.
    m_changed.wait(lock, [this] { return m_failed || m_queue.size() < QueueBlocks; });
    if (m_failed)
        return false;
    m_queue.push_back(std::move(block));
    m_changed.notify_all();
    return true;
}

void Mp3TrackEncoder::end(ReadEnd how, const QString& why)
{
    {
        std::lock_guard lock(m_lock);
        m_ended = true;
        m_readEnd = how;
        m_readError = why;
    }
    m_changed.notify_all();
}

// Safe to call twice (once by ripTrackToMp3, again by the destructor): only a joinable thread is
// joined.
TrackOutcome Mp3TrackEncoder::wait()
{
    closeInput();   // in case the reader never ended it
    if (m_thread.joinable())
        m_thread.join();
    return m_outcome;
}

bool Mp3TrackEncoder::pop(Block& block)
{
    std::unique_lock lock(m_lock);
    // False only when the queue is empty and input ended, so blocks queued before end() are still
    // encoded.
    m_changed.wait(lock, [this] { return !m_queue.empty() || m_ended; });
    if (m_queue.empty())
        return false;
    block = std::move(m_queue.front());
    m_queue.pop_front();
    // Wakes a reader blocked in take() on a full queue.
    m_changed.notify_all();
    return true;
}

// Clearing the queue and setting m_failed wakes a reader blocked in take() with false instead of
// leaving it waiting.
void Mp3TrackEncoder::giveUp()
{
    {
        std::lock_guard lock(m_lock);
        m_failed = true;
        m_queue.clear();
    }
    m_changed.notify_all();
}

bool Mp3TrackEncoder::wrote(bool ok)
{
    if (!ok && !m_writeFailed) {
        m_writeFailed = true;
        m_outcome.messages.append({fileError(QStringLiteral("Could not write"), m_shown, m_file)});
    }
    return ok;
}

void Mp3TrackEncoder::run()
{
    // Turns false at the first encoder or write error, which ends the loop.
    bool ok = true;
    // One encoder step (a block, or the stream's end); an error of the encoder ends the track.
    const auto encoderStep = [this, &ok](auto& step) {
        if (const lame::EncoderError code = step(); code != lame::EncoderError::None) {
            m_outcome.messages.append({lame::errorText(code), MessageKind::Critical});
            ok = false;
        }
        return ok;
    };
    const auto writeOutput = [this] {
        // An empty output skips the write but the file is still flushed each block.
        return (m_output.empty() || wrote(m_file.write(m_output.data(), uint32_t(m_output.size()))))
            && wrote(m_file.flush());
    };

    uint32_t encoded = 0;
    Block block;
    while (ok && pop(block)) {
        m_output.clear();
        auto encode = [&] {
            if (m_hook)
                m_hook(m_frames);
            return m_encoder.encode(reinterpret_cast<const int16_t*>(block.bytes.data()),
                                    int64_t(block.frames) * SamplesPerFrame, m_output);
        };
        if (!encoderStep(encode) || !(ok = writeOutput()))
            break;
        encoded += block.frames;
        m_outcome.framesWritten = encoded;
        m_observer.progress(double(encoded) / double(m_frames));
    }
    // The stream is finished and the tag written at offset 0 only when every block went through.
    if (ok) {
        m_output.clear();
        auto finish = [&] { return m_encoder.finish(m_output); };
        if (encoderStep(finish) && !m_output.empty())
            ok = writeOutput();
        // A VBR stream's Xing tag (length and seek table) over the frame kept for it.
        const std::vector<uint8_t> tag = ok ? m_encoder.infoTagFrame() : std::vector<uint8_t>();
        if (!tag.empty())
            ok = wrote(m_file.writeAt(0, tag.data(), uint32_t(tag.size())));
    }
    if (!ok)
        giveUp();
    // After a failure the file is closed quietly, so a close error adds no second message.
    if (m_file.isOpen()) {
        if (ok)
            ok = wrote(m_file.close());
        else
            m_file.close();
    }
    m_encoder.close();

    // Copied under the lock because end() writes these from the reading thread.
    ReadEnd how;
    QString why;
    {
        std::lock_guard lock(m_lock);
        how = m_readEnd;
        why = m_readError;
    }
    // The drive's text is added only when encoding succeeded, since a failed encode already left
    // its reason.
    if (ok && how == ReadEnd::ReadFailed)
        m_outcome.messages.append({why});
    m_outcome.result = ok ? resultOf(how) : RipResult::Failed;
    // Called after the file is closed; it may change m_outcome before wait() returns it.
    if (m_whenDone)
        m_whenDone(m_outcome);
}

TrackOutcome ripTrackToMp3(cdrom::Drive& drive, const QString& path, const QString& shown, uint32_t first,
                           uint32_t end, const lame::Mp3EncoderConfig& config, JobObserver& observer)
{
    TrackOutcome outcome;
    // No WAV-style 32-bit size limit applies, but a reversed range is still refused.
    if (!validRange(first, end, UINT32_MAX, outcome))
        return outcome;
    Mp3TrackEncoder encoder(path, shown, end - first, observer);
    // On refusal wait() returns at once with the messages refuse recorded.
    if (!encoder.start(config))
        return encoder.wait();
    QString why;
    const ReadEnd how = readTrack(drive, first, end, encoder, observer, &why);
    encoder.end(how, why);
    return encoder.wait();
}

} // namespace tonvera::cd
