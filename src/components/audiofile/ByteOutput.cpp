#include "components/audiofile/AudioBackends.h"

#include <QFile>

namespace tonvera::audiofile {

ByteOutput::~ByteOutput() { abandon(); }

bool ByteOutput::open(const QString& path)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "wb");
    return m_file != nullptr;
}

bool ByteOutput::write(const void* data, size_t size)
{
    return m_file && (size == 0 || std::fwrite(data, 1, size, m_file) == size);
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
    const bool ok = std::ferror(m_file) == 0 && std::fflush(m_file) == 0;
    const bool closed = std::fclose(m_file) == 0;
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
