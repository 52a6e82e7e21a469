/*
 * Replaces a file's contents through a hidden sibling that is written, synced, given the old
 * file's mode and owner, then renamed over the target.
 */
#include "components/audioinfo/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tonvera::audioinfo {

bool FileReplacement::replace(const QString& path, const char* data, qint64 size)
{
    m_error.clear();
    // A symbolic link keeps pointing at the file it names: the file it leads to is the one replaced.
    const QFileInfo named(path);
    const QFileInfo old(named.isSymLink() ? named.canonicalFilePath() : path);
    // canonicalFilePath is empty when the link's target does not exist, which is caught here
    // before any file is created.
    if (old.filePath().isEmpty()) {
        m_error = QStringLiteral("the link leads to no file");
        return false;
    }
    // A hidden name in the same folder; QTemporaryFile removes it again unless it is renamed.
    QTemporaryFile fresh(old.absolutePath() + QStringLiteral("/.") + old.fileName() + QStringLiteral(".XXXXXX"));
    if (!fresh.open()) {
        m_error = QStringLiteral("cannot create a new file beside it: %1").arg(fresh.errorString());
        return false;
    }
    // Writes in 4 MiB pieces; a write returning zero or less counts as a failure, so the loop
    // cannot spin.
    constexpr qint64 Chunk = 4 << 20;
    for (qint64 done = 0; done < size;) {
        const qint64 wrote = fresh.write(data + done, qMin(Chunk, size - done));
        if (wrote <= 0) {
            m_error = QStringLiteral("cannot write the new file: %1").arg(fresh.errorString());
            return false;
        }
        done += wrote;
    }
    if (!fresh.flush()) {
        m_error = QStringLiteral("cannot write the new file: %1").arg(fresh.errorString());
        return false;
    }
#ifdef Q_OS_UNIX
    const int fd = fresh.handle();
    // Syncing before the rename puts the data on the disk first, so the name never leads to
    // contents not yet written.
    if (::fdatasync(fd) != 0) {
        m_error = QStringLiteral("cannot write the new file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    const QByteArray oldName = QFile::encodeName(old.absoluteFilePath());
    if (::stat(oldName.constData(), &st) == 0) {
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits of st_mode.
        if (::fchmod(fd, st.st_mode & 07777) != 0) {
            m_error = QStringLiteral("cannot give the new file the old one's permissions: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // Only a privileged process may give the file to another owner; an ordinary user owns both anyway.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0
            && st.st_uid != ::geteuid()) {
            m_error = QStringLiteral("cannot give the new file the old one's owner: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
#else
    fresh.setPermissions(old.permissions());
#endif
    const QByteArray freshName = QFile::encodeName(fresh.fileName());
    fresh.close();
    if (std::rename(freshName.constData(), QFile::encodeName(old.absoluteFilePath()).constData()) != 0) {
        m_error = QStringLiteral("cannot put the new file in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Auto-removal is turned off only after the rename succeeds, so every earlier return lets the
    // destructor delete the new file.
    fresh.setAutoRemove(false);
    return true;
}

} // namespace tonvera::audioinfo
