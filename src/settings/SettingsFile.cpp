#include "settings/SettingsFile.h"

#include "components/modules/Module.h"
#include "settings/OutputFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tonvera::settings {

namespace {
const QString fileName = QStringLiteral("settings.ini");
constexpr qint64 MaxLineBytes = 64 * 1024;
constexpr int KeptLines = 6;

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

// Whether folder belongs to the user running the program and no one else may write in it.
bool isUsersOwnFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#else
    return QFileInfo(folder).isDir();
#endif
}

// Lines of bytes, without their line ends; the last line's end starts no line.
QList<QByteArray> splitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
    }
    if (bytes.endsWith('\n'))
        lines.removeLast();
    return lines;
}

QString decodeLine(const QByteArray& line)
{
    // Stateless: a sequence cut off at the line's end is an error, not a character held back.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(line);
    return utf8.hasError() ? QString::fromLatin1(line) : text;
}

// The kept lines of the file at path: at most KeptLines of at most MaxLineBytes each, read no further.
QList<QByteArray> readFileLines(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(KeptLines * (MaxLineBytes + 2));
    QList<QByteArray> lines = splitLines(head);
    if (!file.atEnd() && !head.endsWith('\n') && !lines.isEmpty())
        lines.removeLast();  // cut by the limit: no folder
    if (lines.size() > KeptLines)
        lines.resize(KeptLines);
    for (QByteArray& line : lines)
        if (line.size() > MaxLineBytes)
            line.clear();
    return lines;
}
} // namespace

SettingsFile::SettingsFile(QString appFolder, QString userFolder)
    : SettingsFile(appFolder, std::move(userFolder), isInstalledProgram(appFolder))
{
}

SettingsFile::SettingsFile(QString appFolder, QString userFolder, bool installed)
    : m_appFolder(std::move(appFolder)), m_userFolder(std::move(userFolder)), m_installed(installed)
{
}

bool SettingsFile::isInstalledProgram(const QString& programFolder) { return modules::isInstalledLayout(programFolder); }

QString SettingsFile::defaultUserFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString SettingsFile::path() const
{
    if (m_installed)
        return inFolder(m_userFolder);
    return canCreateFilesIn(m_appFolder) ? inFolder(m_appFolder) : inFolder(m_userFolder);
}

QStringList SettingsFile::readOrder() const
{
    if (m_installed) {
        QStringList order{inFolder(m_userFolder)};
        if (isUsersOwnFolder(m_appFolder))
            order << inFolder(m_appFolder);
        return order;
    }
    const QString first = path();
    const QString other = first == inFolder(m_appFolder) ? inFolder(m_userFolder) : inFolder(m_appFolder);
    return {first, other};
}

QList<QByteArray> SettingsFile::readRawLines() const
{
    for (const QString& candidate : readOrder()) {
        const QList<QByteArray> lines = readFileLines(candidate);
        if (!lines.value(0).isEmpty())
            return lines;
    }
    return {};
}

QStringList SettingsFile::readLines() const
{
    QStringList lines;
    for (const QByteArray& line : readRawLines())
        lines << decodeLine(line);
    return lines;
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
    for (const QByteArray& line : splitLines(bytes))
        lines << decodeLine(line);
    return lines;
}

bool SettingsFile::writeFolder(const QString& folder, QString* whyNot) const
{
    // The other lines keep their bytes as they are (they may be in a Windows ANSI code page).
    return replaceLine(0, folder.toUtf8(), whyNot);
}

settings::TargetQualities SettingsFile::readQualities() const
{
    return settings::TargetQualities::fromText(readLines().value(2));
}

bool SettingsFile::writeQualities(const settings::TargetQualities& qualities, QString* whyNot) const
{
    return replaceLine(2, qualities.toText().toUtf8(), whyNot);
}

ReadOptions SettingsFile::readReadOptions() const { return ReadOptions::fromText(readLines().value(3)); }

bool SettingsFile::writeReadOptions(const ReadOptions& options, QString* whyNot) const
{
    return replaceLine(3, options.toText().toUtf8(), whyNot);
}

LookupOptions SettingsFile::readLookupOptions() const { return LookupOptions::fromText(readLines().value(4)); }

bool SettingsFile::writeLookupOptions(const LookupOptions& options, QString* whyNot) const
{
    return replaceLine(4, options.toText().toUtf8(), whyNot);
}

NamingOptions SettingsFile::readNamingOptions() const
{
    const QString line = readLines().value(5);
    return line.isEmpty() ? NamingOptions() : NamingOptions::fromText(line);
}

bool SettingsFile::writeNamingOptions(const NamingOptions& options, QString* whyNot) const
{
    return replaceLine(5, options.toText().toUtf8(), whyNot);
}

bool SettingsFile::replaceLine(int index, const QByteArray& line, QString* whyNot) const
{
    QList<QByteArray> lines = readRawLines();
    if (index > 0 && lines.value(0).isEmpty()) {
        if (lines.isEmpty())
            lines << QByteArray();
        lines[0] = readFolder().toUtf8();
    }
    while (lines.size() <= index)
        lines << QByteArray();
    lines[index] = line;
    while (lines.size() > index + 1 && lines.last().isEmpty())
        lines.removeLast();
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
    return replaceLine(1, folder.toUtf8(), whyNot);
}

bool SettingsFile::writeLines(const QList<QByteArray>& lines, QString* whyNot) const
{
    const QString target = path();
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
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
