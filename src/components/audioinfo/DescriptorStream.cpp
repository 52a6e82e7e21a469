/*
 * Implements TagLib's stream interface on a raw descriptor with positioned reads and writes and a
 * position of its own, so the descriptor's file offset is never used or moved. Every write goes
 * through writeAt, which reports the first failure through fail. insert and removeBlock grow or
 * shrink the file in place by shifting its tail with moveTail, then truncate. length asks fstat on
 * each call, so reads and moves see the file's current size.
 */
#include "components/audioinfo/DescriptorStream.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tonvera::audioinfo {

namespace {
// The largest piece of the tail that moveTail holds in memory at once, 1 MiB.
constexpr qint64 MoveChunk = 1 << 20;
}

DescriptorStream::DescriptorStream(int fd, const QString& name, bool writable)
    : m_fd(fd), m_name(QFile::encodeName(name)), m_writable(writable)
{
}

void DescriptorStream::fail(const QString& what)
{
    // Only the first failure's text is kept, and an errno of 0 is reported as EIO so the message
    // never reads as success.
    if (!m_failed)
        m_error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
    m_failed = true;
}

TagLib::ByteVector DescriptorStream::readBlock(unsigned long length)
{
    const qint64 size = this->length();
    // Clamps the request to what lies between the position and the current end: 100 bytes at
    // position 950 of a 1000-byte file reads 50, and a position past the end reads nothing.
    const qint64 wanted = qBound<qint64>(0, qint64(length), qMax<qint64>(0, size - m_position));
    TagLib::ByteVector block(uint(wanted), '\0');
    qint64 done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(m_fd, block.data() + done, size_t(wanted - done), off_t(m_position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // the file shrank meanwhile: what is there is returned
        done += got;
    }
    block.resize(uint(done));
    m_position += done;
    return block;
}

bool DescriptorStream::writeAt(qint64 offset, const char* data, qint64 size)
{
    if (!m_writable) {
        errno = EBADF;
        fail(QStringLiteral("the file is open for reading only"));
        return false;
    }
    // pwrite may write fewer bytes than asked, so the loop resumes where it stopped and retries
    // after a signal interrupt; a write of zero bytes counts as a full disk.
    for (qint64 done = 0; done < size;) {
        const ssize_t wrote = ::pwrite(m_fd, data + done, size_t(size - done), off_t(offset + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            fail(QStringLiteral("cannot write the file"));
            return false;
        }
        done += wrote;
    }
    return true;
}

void DescriptorStream::writeBlock(const TagLib::ByteVector& data)
{
    // The position advances only when the whole block was written.
    if (writeAt(m_position, data.data(), data.size()))
        m_position += data.size();
}

bool DescriptorStream::moveTail(qint64 from, qint64 to)
{
    const qint64 end = length();
    if (from == to || from >= end)
        return true;
    // The buffer is sized to the smaller of 1 MiB and the tail, so a short tail allocates no more
    // than it needs.
    std::vector<char> buffer(size_t(qMin(MoveChunk, end - from)));
    const qint64 total = end - from;
    for (qint64 moved = 0; moved < total;) {
        const qint64 n = qMin<qint64>(qint64(buffer.size()), total - moved);
        // Later: the last chunk first, so nothing is overwritten before it is moved.
        const qint64 offset = to > from ? total - moved - n : moved;
        qint64 got = 0;
        while (got < n) {
            const ssize_t r = ::pread(m_fd, buffer.data() + got, size_t(n - got), off_t(from + offset + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                if (r == 0)
                    errno = EIO;
                fail(QStringLiteral("cannot read the file"));
                return false;
            }
            got += r;
        }
        if (!writeAt(to + offset, buffer.data(), n))
            return false;
        moved += n;
    }
    return true;
}

void DescriptorStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    // Growing, 10 bytes at 100 replacing 4 moves the tail from 104 to 110 first and then writes;
    // shrinking, 2 bytes replacing 4 writes first, moves the tail from 104 to 102, then cuts 2
    // bytes off the end.
    const qint64 at = qint64(start), oldEnd = at + qint64(replace), newEnd = at + qint64(data.size());
    const qint64 size = length();
    // The oldEnd < size test skips the move when nothing follows the replaced range.
    if (newEnd > oldEnd && oldEnd < size && !moveTail(oldEnd, newEnd))
        return;
    if (!writeAt(at, data.data(), data.size()))
        return;
    if (newEnd < oldEnd) {
        if (!moveTail(oldEnd, newEnd))
            return;
        truncate(long(size - (oldEnd - newEnd)));
    }
    m_position = newEnd;
}

void DescriptorStream::removeBlock(unsigned long start, unsigned long length)
{
    // Inserting nothing in place of length bytes takes insert's shrinking path, which removes
    // them.
    insert(TagLib::ByteVector(), start, length);
}

void DescriptorStream::seek(long offset, Position p)
{
    const qint64 base = p == Beginning ? 0 : p == Current ? m_position : length();
    // An offset before the start clamps to 0; a position past the end is kept and reads empty.
    m_position = qMax<qint64>(0, base + offset);
}

long DescriptorStream::length()
{
    struct stat st {};
    // A failed fstat reads as a length of 0.
    return ::fstat(m_fd, &st) == 0 ? long(st.st_size) : 0;
}

void DescriptorStream::truncate(long length)
{
    if (!m_writable || ::ftruncate(m_fd, off_t(length)) != 0) {
        if (!m_writable)
            errno = EBADF;
        fail(QStringLiteral("cannot shorten the file"));
    }
}

} // namespace tonvera::audioinfo
