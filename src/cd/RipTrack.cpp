#include "cd/RipTrack.h"

#include "cd/FaultGuard.h"
#include "cd/RawFileWriter.h"

#include <QFile>

#include <bit>
#include <functional>
#include <vector>

namespace tonvera::cd {

namespace {

static_assert(std::endian::native == std::endian::little, "CD frames hold little-endian samples");

constexpr int ReadTries = 3;

// Reads blocks of up to FramesPerRead frames from the drive, trying up to three times.
class TrackBuffer {
public:
    explicit TrackBuffer(cdrom::Drive& drive) : m_drive(drive) {}
    bool read(uint32_t start, uint32_t frames)
    {
        for (int attempt = 0; attempt < ReadTries; ++attempt)
            if (m_drive.readAudio(start, frames, m_block.data()))
                return true;
        return false;
    }
    const uint8_t* data() const { return m_block.data(); }
    QString errorString() const { return m_drive.errorString(); }

private:
    cdrom::Drive& m_drive;
    std::vector<uint8_t> m_block = std::vector<uint8_t>(FramesPerRead * cdrom::FrameBytes);
};

enum class LoopEnd { Done, Stopped, ReadFailed, WriteFailed };

// Takes one block: frames of 2352 bytes at data. False when its output could not be written.
using BlockSink = std::function<bool(const uint8_t* data, uint32_t frames)>;

void askAboutCancel(RipRun& run, RipObserver& ui)
{
    run.stop = true;
    switch (ui.askDeleteUnfinished(run.currentFile)) {
    case DeleteAnswer::OK:
        run.deleteUnfinished = true;
        break;
    case DeleteAnswer::NO:
        run.deleteUnfinished = false;
        break;
    case DeleteAnswer::Close:
        break;
    }
}

// The name the user knows the track's file by: its final name, not the hidden one it is written under.
QString shownName(const QString& path, const RipRun& run) { return run.shownFile.isEmpty() ? path : run.shownFile; }

// The block loop both extractions share; first advances past every block read. Allocates nothing,
// so that a fault inside it leaves nothing behind.
LoopEnd extractFrames(const QString& status, const QString& path, uint32_t& first, uint32_t end,
                      TrackBuffer& buffer, const BlockSink& sink, RipRun& run, RipObserver& ui)
{
    const uint32_t count = end - first;
    uint32_t remaining = count;
    uint32_t perRead = FramesPerRead;
    while (remaining != 0) {
        perRead = std::min(perRead, remaining);
        if (!buffer.read(first, perRead)) {
            ui.showMessage(buffer.errorString(), MessageKind::Plain);
            return LoopEnd::ReadFailed;
        }
        if (!sink(buffer.data(), perRead))
            return LoopEnd::WriteFailed;
        first += perRead;
        remaining -= perRead;
        if (run.stop)
            return LoopEnd::Stopped;
        run.currentFile = shownName(path, run);
        ui.status(status);
        ui.progress(double(count - remaining) / double(count));
        ui.letEventsRun();
        if (ui.endRequested())
            run.stop = true;
        else if (!run.stop && ui.stopRequested())
            askAboutCancel(run, ui);
    }
    return run.stop ? LoopEnd::Stopped : LoopEnd::Done;
}

RipResult resultOf(LoopEnd end)
{
    switch (end) {
    case LoopEnd::Done: return RipResult::Complete;
    case LoopEnd::Stopped: return RipResult::Stopped;
    default: return RipResult::Failed;
    }
}

// A track starts with no stop and no deletion asked for.
void beginTrack(const QString& path, RipRun& run, RipObserver& ui)
{
    run.stop = false;
    run.deleteUnfinished = false;
    ui.trackBegins(shownName(path, run));
}

// The progress window is unloaded; this track's file goes when the user asked for it.
RipResult finishTrack(RipResult result, const QString& path, const RipRun& run, RipObserver& ui)
{
    ui.trackEnds(result);
    if (run.deleteUnfinished)
        QFile::remove(path);
    return result;
}

QString statusText(const QString& path, const RipRun& run)
{
    return QStringLiteral("Extracting track ") + shownName(path, run);
}

void reportFileError(const QString& what, const QString& path, const RawFileWriter& file, RipObserver& ui)
{
    ui.showMessage(QStringLiteral("%1 %2: %3").arg(what, path, file.errorString()), MessageKind::Plain);
}

// Passes on the result of each write step of a track; the first that fails is reported, with the
// system's reason, and fails the track.
class WriteCheck {
public:
    WriteCheck(QString shown, const RawFileWriter& file, RipObserver& ui) : m_shown(std::move(shown)), m_file(file), m_ui(ui) {}
    bool operator()(bool ok)
    {
        if (!ok && !m_failed) {
            m_failed = true;
            reportFileError(QStringLiteral("Could not write"), m_shown, m_file, m_ui);
        }
        return ok;
    }
    bool failed() const { return m_failed; }

private:
    QString m_shown;
    const RawFileWriter& m_file;
    RipObserver& m_ui;
    bool m_failed = false;
};

// Frames a WAV header can declare: its RIFF size must fit in 32 bits.
constexpr uint32_t MaxWavFrames = (UINT32_MAX - 36) / cdrom::FrameBytes;

bool checkRange(uint32_t first, uint32_t end, uint32_t maxFrames, RipObserver& ui)
{
    if (end >= first && end - first <= maxFrames)
        return true;
    ui.showMessage(QStringLiteral("Frames %1 to %2 are not a track.").arg(first).arg(end), MessageKind::Plain);
    return false;
}

} // namespace

RipResult ripTrackToWav(cdrom::Drive& drive, const QString& path, uint32_t first, uint32_t end, RipRun& run,
                        RipObserver& ui)
{
    beginTrack(path, run, ui);
    if (!checkRange(first, end, MaxWavFrames, ui))
        return finishTrack(RipResult::Failed, path, run, ui);
    RawFileWriter file;
    if (!file.open(path)) {
        reportFileError(QStringLiteral("Could not open"), shownName(path, run), file, ui);
        return finishTrack(RipResult::Failed, path, run, ui);
    }
    WriteCheck wrote(shownName(path, run), file, ui);
    const uint32_t declared = (end - first) * cdrom::FrameBytes;
    uint32_t written = 0;
    LoopEnd loopEnd = LoopEnd::WriteFailed;
    if (wrote(file.writeWavHeader(declared))) {
        TrackBuffer buffer(drive);
        const BlockSink writeBlock = [&](const uint8_t* data, uint32_t frames) {
            if (!wrote(file.write(data, frames * cdrom::FrameBytes)))
                return false;
            written += frames * cdrom::FrameBytes;
            return true;
        };
        loopEnd = extractFrames(statusText(path, run), path, first, end, buffer, writeBlock, run, ui);
    }
    if (written != declared)
        wrote(file.rewriteWavHeader(written));
    wrote(file.close());
    return finishTrack(wrote.failed() ? RipResult::Failed : resultOf(loopEnd), path, run, ui);
}

RipResult ripTrackToMp3(cdrom::Drive& drive, const QString& path, uint32_t& first, uint32_t end,
                        const lame::Mp3EncoderConfig& config, RipRun& run, RipObserver& ui)
{
    beginTrack(path, run, ui);
    if (!checkRange(first, end, UINT32_MAX, ui))
        return finishTrack(RipResult::Failed, path, run, ui);

    // Everything the fault guard's unwinding must not skip lives here, outside the guarded part.
    const QString status = statusText(path, run);
    lame::Mp3Encoder encoder;
    RawFileWriter file;
    WriteCheck wrote(shownName(path, run), file, ui);
    TrackBuffer buffer(drive);
    std::vector<uint8_t> output;
    output.reserve(64 * 1024);
    LoopEnd loopEnd = LoopEnd::WriteFailed;
    lame::EncoderError encoderError = lame::EncoderError::None;
    bool openFailed = false;
    const BlockSink encodeBlock = [&](const uint8_t* data, uint32_t frames) {
        output.clear();
        encoderError = encoder.encode(reinterpret_cast<const int16_t*>(data), int64_t(frames) * 588, output);
        if (encoderError != lame::EncoderError::None)
            return false;
        if (!output.empty() && !wrote(file.write(output.data(), uint32_t(output.size()))))
            return false;
        return wrote(file.flush());
    };
    const auto encoderFailure = [](lame::EncoderError code) {
        return AppError{int(code), QStringLiteral("Lame"), lame::errorText(code)};
    };

    const std::optional<AppError> error = runGuarded([&]() -> std::optional<AppError> {
        if (const lame::EncoderError code = encoder.start(config); code != lame::EncoderError::None)
            return encoderFailure(code);
        if (!file.open(path)) {
            openFailed = true;  // reported below, outside the guarded part
            return std::nullopt;
        }
        loopEnd = extractFrames(status, path, first, end, buffer, encodeBlock, run, ui);
        if (encoderError != lame::EncoderError::None)
            return encoderFailure(encoderError);
        output.clear();
        if (const lame::EncoderError code = encoder.finish(output); code != lame::EncoderError::None)
            return encoderFailure(code);
        if (!wrote.failed() && !output.empty() && wrote(file.write(output.data(), uint32_t(output.size()))))
            wrote(file.flush());
        return std::nullopt;
    });

    if (error) {
        ui.showMessage(error->description, MessageKind::Critical);
        loopEnd = LoopEnd::WriteFailed;
    } else if (openFailed) {
        reportFileError(QStringLiteral("Could not open"), shownName(path, run), file, ui);
    }
    if (file.isOpen()) {
        if (error) {
            file.flush();
            file.close();
        } else {
            wrote(file.close());
        }
    }
    encoder.close();
    return finishTrack(wrote.failed() ? RipResult::Failed : resultOf(loopEnd), path, run, ui);
}

} // namespace tonvera::cd
