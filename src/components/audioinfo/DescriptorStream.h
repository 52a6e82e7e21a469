// DescriptorStream: TagLib's view of an open file descriptor, read and written with pread/pwrite at an
// offset of its own. Unlike TagLib's FileStream it remembers every write that failed or fell short (a full
// disk, a file-size limit), so a caller can tell a tag that was really written from one that was not;
// moving the rest of a file to make room for a larger tag goes through a bounded buffer. The descriptor
// stays the caller's: the stream neither opens nor closes it.
#pragma once
#include <QString>
#include <taglib/tiostream.h>

namespace tonvera::audioinfo {

class DescriptorStream : public TagLib::IOStream {
public:
    DescriptorStream(int fd, const QString& name, bool writable);

    // True when a write, move or truncation failed or a read came short of what the file's length promised.
    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }

    TagLib::FileName name() const override { return m_name.constData(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return !m_writable; }
    bool isOpen() const override { return m_fd >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return long(m_position); }
    long length() override;
    void truncate(long length) override;

private:
    bool writeAt(qint64 offset, const char* data, qint64 size);
    // Moves the bytes from `from` to the end of the file to `to`, back to front when moving them later.
    bool moveTail(qint64 from, qint64 to);
    void fail(const QString& what);

    int m_fd;
    QByteArray m_name;
    bool m_writable;
    qint64 m_position = 0;
    bool m_failed = false;
    QString m_error;
};

} // namespace tonvera::audioinfo
