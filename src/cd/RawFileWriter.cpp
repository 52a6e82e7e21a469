/*
 * Writes files over a POSIX descriptor. open creates or truncates the file. write appends through
 * a loop that retries, while writeAt and rewriteWavHeader overwrite earlier bytes with pwrite,
 * leaving the file position where it was. flush syncs the data to disk. Each public method passes
 * its outcome to noteResult, which keeps strerror(errno) after a failure and clears the text after
 * a success.
 */
#include "cd/RawFileWriter.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tonvera::cd {

namespace {

using WavHeader = std::array<uint8_t, RawFileWriter::WavHeaderBytes>;

// All numbers are little-endian. The RIFF size counts everything after its first 8 bytes,
// dataBytes + 36: 1000 data bytes give 1036.
WavHeader wavHeader(uint32_t dataBytes)
{
    WavHeader h{};
    // Stores value's low bytes first.
    auto put = [&h](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    std::memcpy(&h[0], "RIFF", 4);
    put(4, dataBytes + 36, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put(16, 16, 4);        // format chunk size
    put(20, 1, 2);         // PCM
    put(22, 2, 2);         // channels
    put(24, 44100, 4);     // sample frames a second
    // 44100 frames a second times 4 bytes a frame.
    put(28, 176400, 4);    // bytes a second
    put(32, 4, 2);         // bytes per sample frame
    put(34, 16, 2);        // bits per sample
    std::memcpy(&h[36], "data", 4);
    put(40, dataBytes, 4);
    return h;
}

// Writes all of size bytes at the current position (offset < 0) or at offset.
bool writeAll(int fd, const uint8_t* data, size_t size, off_t offset = -1)
{
    while (size > 0) {
        // pwrite leaves the descriptor's position unchanged, which writeAt and rewriteWavHeader
        // rely on.
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        // A call interrupted by a signal is retried. A write of zero bytes counts as failure, so
        // the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

} // namespace

RawFileWriter::~RawFileWriter()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

bool RawFileWriter::noteResult(bool ok)
{
    // errno must still be the failed call's, so every caller calls this right after that call.
    m_errorText = ok ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    return ok;
}

bool RawFileWriter::open(const QString& path)
{
    // A second open closes the earlier file first, without reporting how that close went.
    if (m_handle >= 0)
        ::close(m_handle);
    // O_TRUNC cuts an existing file to nothing; O_CLOEXEC keeps the descriptor out of child
    // processes.
    m_handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_handle >= 0)
        m_path = path;
    return noteResult(m_handle >= 0);
}

bool RawFileWriter::write(const void* data, uint32_t size)
{
    if (!isOpen()) {
        errno = EBADF;
        return noteResult(false);
    }
    return noteResult(writeAll(m_handle, static_cast<const uint8_t*>(data), size));
}

bool RawFileWriter::flush() { return noteResult(::fdatasync(m_handle) == 0); }

bool RawFileWriter::close()
{
    if (!isOpen()) {
        errno = EBADF;
        return noteResult(false);
    }
    const int fd = m_handle;
    // The handle and path are cleared before ::close, so the writer counts as closed even when
    // close fails.
    m_handle = -1;
    m_path.clear();
    return noteResult(::close(fd) == 0);
}

bool RawFileWriter::writeWavHeader(uint32_t dataBytes)
{
    const WavHeader h = wavHeader(dataBytes);
    if (!noteResult(writeAll(m_handle, h.data(), h.size())))
        return false;
    return flush();
}

bool RawFileWriter::writeAt(uint64_t offset, const void* data, uint32_t size)
{
    return noteResult(writeAll(m_handle, static_cast<const uint8_t*>(data), size, off_t(offset)));
}

bool RawFileWriter::rewriteWavHeader(uint32_t dataBytes)
{
    const WavHeader h = wavHeader(dataBytes);
    return noteResult(writeAll(m_handle, h.data(), h.size(), 0));
}

} // namespace tonvera::cd
