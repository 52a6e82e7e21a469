// FileReplacement: puts new contents in the place of an existing file without ever leaving it half
// written. The bytes go into a new file beside the old one (same folder, so the same filesystem), are
// flushed to the disk, get the old file's permissions (and owner, where the process may set it), and the
// new file is then renamed over the old one, which the system does in one step. Any failure before the
// rename removes the new file and leaves the old one as it was. After a crash the name holds either the
// old or the new contents, each whole (the folder entry itself is left to the system to write back).
// A symbolic link is followed: the file it leads to is replaced and the link stays.
#pragma once
#include <QString>

namespace tonvera::audioinfo {

class FileReplacement {
public:
    // Replaces path's contents with size bytes at data. False (errorString) when path is unchanged.
    bool replace(const QString& path, const char* data, qint64 size);
    QString errorString() const { return m_error; }

private:
    QString m_error;
};

} // namespace tonvera::audioinfo
