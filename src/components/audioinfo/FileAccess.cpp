/*
 * Turns the errno of a failed open or stat into message text, with two common causes in fixed
 * words.
 */
#include "components/audioinfo/FileAccess.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tonvera::audioinfo {

QString openFailureText(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("no such file");
    if (error == EACCES || error == EPERM)
        return QStringLiteral("permission denied");
    return QString::fromLocal8Bit(std::strerror(error));
}

QString missingFileText(const QString& path)
{
    struct stat status;
    // An empty path, or one stat can reach, reads as absent; only a failing stat's errno gives a
    // more precise reason.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) == 0)
        return QStringLiteral("no such file");
    return openFailureText(errno);
}

} // namespace tonvera::audioinfo
