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

QStringList SettingsFile::readLines() const
{
    for (const QString& candidate : readOrder()) {
        QFile file(candidate);
        if (QFileInfo(candidate).isFile() && file.open(QIODevice::ReadOnly)) {
            const QStringList lines = linesFromBytes(file.readAll());
            if (!lines.value(0).isEmpty())
                return lines;
        }
    }
    return {};
}

QString SettingsFile::readFolder() const
{
    const QString folder = readLines().value(0);
    return folder.isEmpty() ? defaultOutFolder() : folder;
}

QString SettingsFile::readAddFolder() const { return readLines().value(1); }

QString SettingsFile::folderFromBytes(const QByteArray& bytes)
{
    return linesFromBytes(bytes).value(0);
}

QStringList SettingsFile::linesFromBytes(const QByteArray& bytes)
{
    QStringList lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        QStringDecoder utf8(QStringConverter::Utf8);
        const QString text = utf8.decode(line);
        lines << (utf8.hasError() ? QString::fromLatin1(line) : text);
    }
    if (bytes.endsWith('\n'))
        lines.removeLast();  // the last line's end starts no line
    return lines;
}

bool SettingsFile::writeFolder(const QString& folder, QString* whyNot) const
{
    QStringList lines{folder};
    if (const QString addFolder = readAddFolder(); !addFolder.isEmpty())
        lines << addFolder;
    return writeLines(lines, whyNot);
}

bool SettingsFile::writeAddFolder(const QString& folder, QString* whyNot) const
{
    if (folder.contains(QLatin1Char('\n')) || folder.contains(QLatin1Char('\r'))) {
        if (whyNot)
            *whyNot = QObject::tr("The folder %1 cannot be kept in the settings file: its name holds a line break.")
                          .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return writeLines({readFolder(), folder}, whyNot);
}

bool SettingsFile::writeLines(const QStringList& lines, QString* whyNot) const
{
    const QString target = path();
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    QString error;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        error = QObject::tr("its folder cannot be created");
    } else {
        QSaveFile file(target);
        file.setDirectWriteFallback(true);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit())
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
