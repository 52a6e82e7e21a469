#include "convert/OutputNaming.h"

#include "settings/OutputFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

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

OutputNamer::OutputNamer(const QString& folder) : m_prefix(settings::joinFolder(folder, QString())) {}

QString OutputNamer::reserve(const QString& fileName, const QString& extension, QString* why)
{
    // The stem is the file name without its extension (the part after its last dot).
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = safeFileStem(dot > 0 ? fileName.left(dot) : fileName);
    QMutexLocker lock(&m_mutex);
    for (int n = 1; n < 10000; ++n) {
        const QString path = m_prefix + stem + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + extension;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))  // never over a file or a symbolic link
            return path;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;  // taken
        *why = QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
        return QString();
    }
    *why = QStringLiteral("no free output name for %1").arg(stem + extension);
    return QString();
}

} // namespace tonvera::convert
