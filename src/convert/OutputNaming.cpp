#include "convert/OutputNaming.h"

#include "settings/OutputFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <filesystem>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace tonvera::convert {

QString safeFileStem(const QString& name)
{
    QString stem = name;
    stem.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    stem.remove(QChar(0));
    if (stem.isEmpty())
        return QStringLiteral("Unknown");
    if (stem.count(QLatin1Char('.')) == stem.size())
        stem.fill(QLatin1Char('_'));
    return stem;
}

bool createOutputFolder(const QString& folder, QString* why)
{
    if (folder.isEmpty()) {
        *why = QStringLiteral("cannot create folder: no output folder is set");
        return false;
    }
    if (QFileInfo(folder).isDir())
        return true;
    std::error_code error;
    if (!std::filesystem::create_directory(std::filesystem::path(QFile::encodeName(folder).toStdString()), error) || error) {
        const QString reason = error ? QString::fromLocal8Bit(error.message()) : QStringLiteral("a file of that name exists");
        *why = QStringLiteral("cannot create folder %1: %2").arg(folder, reason);
        return false;
    }
    return true;
}

namespace {

// The stem of an output: the file name without its extension (the part after its last dot), made safe.
QString stemOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return safeFileStem(dot > 0 ? fileName.left(dot) : fileName);
}

// The n-th final name of an output: "song.mp3", "song (2).mp3"...
QString numberedName(const QString& prefix, const QString& stem, int n, const QString& extension)
{
    return prefix + stem + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + extension;
}

constexpr int MaxNumber = 10000;

} // namespace

bool moveWithoutReplacing(const QString& from, const QString& to, bool* taken, QString* why)
{
    *taken = false;
#ifdef Q_OS_LINUX
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A filesystem without the no-replace move: a hard link refuses a taken name just as well.
        result = ::link(source.constData(), target.constData());
        if (result == 0)
            ::unlink(source.constData());
    }
    if (result != 0 && (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        // Neither (some network and FUSE filesystems): the name is claimed by creating it, and the finished
        // file is then moved over that empty claim.
        const int claim = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        result = claim < 0 ? -1 : ::close(claim);
        if (result == 0 && (result = ::rename(source.constData(), target.constData())) != 0) {
            const int error = errno;
            ::unlink(target.constData());
            errno = error;
        }
    }
    if (result == 0)
        return true;
    *taken = errno == EEXIST;
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#else
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        *taken = true;
        *why = QStringLiteral("the name is taken");
        return false;
    }
    QFile file(from);
    if (file.rename(to))
        return true;
    *why = file.errorString();
    return false;
#endif
}

OutputNamer::OutputNamer(const QString& folder) : m_prefix(settings::joinFolder(folder, QString())) {}

QString OutputNamer::firstName(const QString& fileName, const QString& extension) const
{
    return m_prefix + stemOf(fileName) + extension;
}

QString OutputNamer::freeName(const QString& fileName, const QString& extension) const
{
    const QString stem = stemOf(fileName);
    for (int n = 1; n < MaxNumber; ++n) {
        const QString path = numberedName(m_prefix, stem, n, extension);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
    return firstName(fileName, extension);
}

QString OutputNamer::reserveTemporary(const QString& fileName, const QString& extension, QString* why)
{
    const QString stem = stemOf(fileName).left(100);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tag = QString::number(QRandomGenerator::global()->bounded(0x1000000), 36);
        const QString path = m_prefix + QLatin1Char('.') + stem + QStringLiteral(".part-") + tag + extension;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))  // never over a file or a symbolic link
            return path;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        *why = QStringLiteral("cannot create a file in %1: %2").arg(m_prefix, file.errorString());
        return QString();
    }
    *why = QStringLiteral("no free temporary name in %1").arg(m_prefix);
    return QString();
}

QString OutputNamer::publish(const QString& temporary, const QString& fileName, const QString& extension,
                             QString* why)
{
    const QString stem = stemOf(fileName);
    for (int n = 1; n < MaxNumber; ++n) {
        const QString path = numberedName(m_prefix, stem, n, extension);
        bool taken = false;
        QString reason;
        if (moveWithoutReplacing(temporary, path, &taken, &reason))
            return path;
        if (taken)
            continue;
        *why = QStringLiteral("cannot name the output %1: %2").arg(path, reason);
        return QString();
    }
    *why = QStringLiteral("no free output name for %1").arg(stem + extension);
    return QString();
}

} // namespace tonvera::convert
