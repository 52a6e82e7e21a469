#include "components/audiofile/AudioBackends.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace tonvera::audiofile {

ByteOutput::~ByteOutput() { abandon(); }

bool ByteOutput::noteFailure()
{
    m_error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return false;
}

bool ByteOutput::open(const QString& path)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "wb");
    return m_file != nullptr || noteFailure();
}

bool ByteOutput::write(const void* data, size_t size)
{
    if (!m_file) {
        errno = EBADF;
        return noteFailure();
    }
    errno = 0;
    return size == 0 || std::fwrite(data, 1, size, m_file) == size || noteFailure();
}

bool ByteOutput::writeAt(qint64 offset, const void* data, size_t size)
{
    if (!m_file || std::fflush(m_file) != 0)
        return false;
    const long end = std::ftell(m_file);
    return std::fseek(m_file, long(offset), SEEK_SET) == 0 && write(data, size) && std::fflush(m_file) == 0
           && std::fseek(m_file, end, SEEK_SET) == 0;
}

bool ByteOutput::close()
{
    if (!m_file)
        return false;
    errno = 0;
    const bool ok = (std::ferror(m_file) == 0 || noteFailure()) && (std::fflush(m_file) == 0 || noteFailure());
    const bool closed = std::fclose(m_file) == 0 || noteFailure();
    m_file = nullptr;
    return ok && closed;
}

void ByteOutput::abandon()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

} // namespace tonvera::audiofile
