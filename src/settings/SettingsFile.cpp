#include "settings/SettingsFile.h"

#include "settings/OutputFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>

namespace tonvera::settings {

namespace {
const QString fileName = QStringLiteral("settings.ini");

QString inFolder(const QString& folder) { return QDir(folder).filePath(fileName); }

// Whether a file can be made in folder, found by making one: permission bits and ACLs alone can mislead
// (on Windows a program folder usually reads as writable to Qt and is not).
bool canCreateFilesIn(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("settings-XXXXXX.tmp")));
    return probe.open();
}
} // namespace

SettingsFile::SettingsFile(QString appFolder, QString userFolder)
    : m_appFolder(std::move(appFolder)), m_userFolder(std::move(userFolder))
{
}

QString SettingsFile::defaultUserFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString SettingsFile::path() const
{
    return canCreateFilesIn(m_appFolder) ? inFolder(m_appFolder) : inFolder(m_userFolder);
}

QStringList SettingsFile::readOrder() const
{
    const QString first = path();
    const QString other = first == inFolder(m_appFolder) ? inFolder(m_userFolder) : inFolder(m_appFolder);
    return {first, other};
}

QString SettingsFile::readFolder() const
{
    for (const QString& candidate : readOrder()) {
        QFile file(candidate);
        if (QFileInfo(candidate).isFile() && file.open(QIODevice::ReadOnly)) {
            const QString folder = folderFromBytes(file.readAll());
            if (!folder.isEmpty())
                return folder;
        }
    }
    return defaultOutFolder();
}

QString SettingsFile::folderFromBytes(const QByteArray& bytes)
{
    const qsizetype lineEnd = bytes.indexOf('\n');
    QByteArray line = lineEnd < 0 ? bytes : bytes.first(lineEnd);
    if (line.endsWith('\r'))
        line.chop(1);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(line);
    return utf8.hasError() ? QString::fromLatin1(line) : text;
}

bool SettingsFile::writeFolder(const QString& folder, QString* whyNot) const
{
    const QString target = path();
    QString error;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        error = QObject::tr("its folder cannot be created");
    } else {
        QSaveFile file(target);
        file.setDirectWriteFallback(true);
        if (!file.open(QIODevice::WriteOnly) || file.write(folder.toUtf8() + "\r\n") < 0 || !file.commit())
            error = file.errorString();
    }
    if (error.isEmpty())
        return true;
    if (whyNot)
        *whyNot = QObject::tr("The settings file %1 could not be written: %2.")
                      .arg(QDir::toNativeSeparators(target), error);
    return false;
}

} // namespace tonvera::settings
