#include "cd/RipTrack.h"

#include "cd/RipFlags.h"
#include "cd/clsFileIo.h"
#include "cd/modAKRip32.h"
#include "cd/modErrHandler.h"
#include "cd/modLAME.h"

#include <QFile>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

using namespace modGeneral;

namespace tonvera::cd {

namespace {

static_assert(std::endian::native == std::endian::little, "CD frames hold little-endian samples");

constexpr uint32_t BlockBytes = FramesPerRead * akrip32::CD_FRAME_BYTES;
constexpr int ReadTries = 3;

// The read buffer: a TRACKBUF request followed by room for one block of frames.
class TrackBuffer {
public:
    // Reads frames [start, start + frames) of hCD, trying up to three times.
    bool read(uint32_t start, uint32_t frames)
    {
        const akrip32::TRACKBUF request{start, frames, BlockBytes, 0, 0, 0};
        for (int attempt = 0; attempt < ReadTries; ++attempt) {
            std::memcpy(m_block.data(), &request, sizeof request);
            if (akrip32::ReadCDAudioLBA(modAKRip32::hCD, reinterpret_cast<akrip32::TRACKBUF*>(m_block.data())) == 1)
                return true;
        }
        return false;
    }
    const uint8_t* data() const { return m_block.data() + sizeof(akrip32::TRACKBUF); }

private:
    std::vector<uint8_t> m_block = std::vector<uint8_t>(sizeof(akrip32::TRACKBUF) + BlockBytes);
};

enum class LoopEnd { Done, Stopped, ReadFailed, WriteFailed };

// Takes one block: frames of 2352 bytes at data. False when its output could not be written.
using BlockSink = std::function<bool(const uint8_t* data, uint32_t frames)>;

void askAboutCancel(RipObserver& ui)
{
    flgStop = true;
    switch (ui.askDeleteUnfinished(strRipFile)) {
    case DeleteAnswer::OK:
        flgDeleteFile = true;
        break;
    case DeleteAnswer::NO:
        flgDeleteFile = false;
        break;
    case DeleteAnswer::Close:
        break;
    }
}

// The block loop both extractions share; first advances past every block read. Allocates nothing,
// so that a fault inside it leaves nothing behind.
LoopEnd extractFrames(const QString& status, const QString& path, uint32_t& first, uint32_t end,
                      TrackBuffer& buffer, const BlockSink& sink, RipObserver& ui)
{
    const uint32_t count = end - first;
    uint32_t remaining = count;
    uint32_t perRead = FramesPerRead;
    while (remaining != 0) {
        perRead = std::min(perRead, remaining);
        if (!buffer.read(first, perRead)) {
            ui.showMessage(modAKRip32::AspiErrorText(), MessageKind::Plain);
            return LoopEnd::ReadFailed;
        }
        if (!sink(buffer.data(), perRead))
            return LoopEnd::WriteFailed;
        first += perRead;
        remaining -= perRead;
        if (flgStop)
            return LoopEnd::Stopped;
        strRipFile = path;
        ui.status(status);
        ui.progress(double(count - remaining) / double(count));
        ui.letEventsRun();
        if (!flgStop && ui.stopRequested())
            askAboutCancel(ui);
    }
    return flgStop ? LoopEnd::Stopped : LoopEnd::Done;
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
void beginTrack(const QString& path, RipObserver& ui)
{
    flgStop = false;
    flgDeleteFile = false;
    ui.trackBegins(path);
}

// The progress window is unloaded; this track's file goes when the user asked for it.
RipResult finishTrack(RipResult result, const QString& path, RipObserver& ui)
{
    ui.trackEnds(result);
    if (flgDeleteFile)
        QFile::remove(path);
    return result;
}

QString statusText(const QString& path) { return QStringLiteral("Extracting track ") + path; }

void reportFileError(const QString& what, const QString& path, const clsFileIo& file, RipObserver& ui)
{
    ui.showMessage(QStringLiteral("%1 %2: %3").arg(what, path, file.errorText()), MessageKind::Plain);
}

// Passes on the result of each write step of a track; the first that fails is reported, with the
// system's reason, and fails the track.
class WriteCheck {
public:
    WriteCheck(const QString& path, const clsFileIo& file, RipObserver& ui) : m_path(path), m_file(file), m_ui(ui) {}
    bool operator()(bool ok)
    {
        if (!ok && !m_failed) {
            m_failed = true;
            reportFileError(QStringLiteral("Could not write"), m_path, m_file, m_ui);
        }
        return ok;
    }
    bool failed() const { return m_failed; }

private:
    const QString& m_path;
    const clsFileIo& m_file;
    RipObserver& m_ui;
    bool m_failed = false;
};

// Frames a WAV header can declare: its RIFF size must fit in 32 bits.
constexpr uint32_t MaxWavFrames = (UINT32_MAX - 36) / akrip32::CD_FRAME_BYTES;

bool checkRange(uint32_t first, uint32_t end, uint32_t maxFrames, RipObserver& ui)
{
    if (end >= first && end - first <= maxFrames)
        return true;
    ui.showMessage(QStringLiteral("Frames %1 to %2 are not a track.").arg(first).arg(end), MessageKind::Plain);
    return false;
}

} // namespace

RipResult RipTrackToWav(const QString& path, uint32_t first, uint32_t end, RipObserver& ui)
{
    beginTrack(path, ui);
    if (!checkRange(first, end, MaxWavFrames, ui))
        return finishTrack(RipResult::Failed, path, ui);
    clsFileIo file;
    if (!file.OpenFile(path)) {
        reportFileError(QStringLiteral("Could not open"), path, file, ui);
        return finishTrack(RipResult::Failed, path, ui);
    }
    WriteCheck wrote(path, file, ui);
    const uint32_t declared = (end - first) * akrip32::CD_FRAME_BYTES;
    uint32_t written = 0;
    LoopEnd loopEnd = LoopEnd::WriteFailed;
    if (wrote(file.writeWavHeader(declared))) {
        TrackBuffer buffer;
        const BlockSink writeBlock = [&](const uint8_t* data, uint32_t frames) {
            if (!wrote(file.WriteBytes(data, frames * akrip32::CD_FRAME_BYTES)))
                return false;
            written += frames * akrip32::CD_FRAME_BYTES;
            return true;
        };
        loopEnd = extractFrames(statusText(path), path, first, end, buffer, writeBlock, ui);
    }
    if (written != declared)
        wrote(file.rewriteWavHeader(written));
    wrote(file.CloseFile());
    return finishTrack(wrote.failed() ? RipResult::Failed : resultOf(loopEnd), path, ui);
}

RipResult RipTrackToMp3(const QString& path, uint32_t& first, uint32_t end, const lame_enc::BE_CONFIG& config,
                        RipObserver& ui)
{
    using namespace lame_enc;
    beginTrack(path, ui);
    if (!checkRange(first, end, UINT32_MAX, ui))
        return finishTrack(RipResult::Failed, path, ui);

    // Everything the error handler releases lives here, outside the guarded part.
    const QString status = statusText(path);
    HBE_STREAM stream = 0;
    uint32_t samplesPerChunk = 0;
    uint32_t outputSize = 0;
    clsFileIo file;
    WriteCheck wrote(path, file, ui);
    TrackBuffer buffer;
    std::vector<uint8_t> output;
    LoopEnd loopEnd = LoopEnd::WriteFailed;
    BE_ERR encoderError = BE_ERR_SUCCESSFUL;
    bool openFailed = false;
    const BlockSink encodeBlock = [&](const uint8_t* data, uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            uint32_t bytes = 0;
            encoderError = beEncodeChunk(stream, akrip32::CD_FRAME_BYTES / 2,
                                         reinterpret_cast<const int16_t*>(data + i * akrip32::CD_FRAME_BYTES),
                                         output.data(), &bytes);
            if (encoderError != BE_ERR_SUCCESSFUL)
                return false;
            if (bytes > 0 && !wrote(file.WriteBytes(output.data(), bytes)))
                return false;
        }
        return wrote(file.FlushBuffers());
    };
    const auto encoderFailure = [](BE_ERR code) {
        return modErrHandler::AppError{int(code), QStringLiteral("Lame"), modLAME::LameErrorText(code)};
    };

    const std::optional<modErrHandler::AppError> error = modErrHandler::RunGuarded([&]() -> std::optional<modErrHandler::AppError> {
        if (const BE_ERR code = beInitStream(&config, &samplesPerChunk, &outputSize, &stream); code != BE_ERR_SUCCESSFUL) {
            stream = 0;
            return encoderFailure(code);
        }
        if (!file.OpenFile(path)) {
            openFailed = true;  // reported below, outside the guarded part
            return std::nullopt;
        }
        output.assign(outputSize, 0);
        loopEnd = extractFrames(status, path, first, end, buffer, encodeBlock, ui);
        if (encoderError != BE_ERR_SUCCESSFUL)
            return encoderFailure(encoderError);
        uint32_t bytes = 0;
        if (const BE_ERR code = beDeinitStream(stream, output.data(), &bytes); code != BE_ERR_SUCCESSFUL)
            return encoderFailure(code);
        if (!wrote.failed() && bytes > 0 && wrote(file.WriteBytes(output.data(), bytes)))
            wrote(file.FlushBuffers());
        return std::nullopt;
    });

    if (error) {
        ui.showMessage(error->description, MessageKind::Critical);
        loopEnd = LoopEnd::WriteFailed;
    } else if (openFailed) {
        reportFileError(QStringLiteral("Could not open"), path, file, ui);
    }
    if (file.isOpen()) {
        if (error) {
            file.FlushBuffers();
            file.CloseFile();
        } else {
            wrote(file.CloseFile());
        }
    }
    if (stream)
        beCloseStream(stream);
    return finishTrack(wrote.failed() ? RipResult::Failed : resultOf(loopEnd), path, ui);
}

} // namespace tonvera::cd
