// settings.ini: the one setting kept between runs, the output folder. The whole file is one line, the
// folder exactly as it was chosen (commas, quotes and leading spaces included), then CR LF, in UTF-8.
// It lies beside the program; when the program's folder is not writable, in the per-user configuration folder.
#pragma once
#include <QString>
#include <QStringList>

namespace tonvera::settings {

class SettingsFile {
public:
    // appFolder: the program's folder. userFolder: the per-user configuration folder, by default
    // the platform's (QStandardPaths::AppConfigLocation).
    explicit SettingsFile(QString appFolder, QString userFolder = defaultUserFolder());

    static QString defaultUserFolder();

    // Where writing goes: appFolder/settings.ini when files can be created in appFolder, else
    // userFolder/settings.ini.
    QString path() const;

    // The folder kept in the file. Reads where writing would write, then the other place; a missing, empty or
    // unreadable file there gives the default output folder.
    QString readFolder() const;

    // Writes folder as the file's one line, creating the user folder when needed. On failure returns false
    // and, when whyNot is given, a message naming the file.
    bool writeFolder(const QString& folder, QString* whyNot = nullptr) const;

    // The folder held by a file's bytes: the first line without its line end, read as UTF-8 when it is valid
    // UTF-8, else as Latin-1 (files of the old program are in the ANSI code page).
    static QString folderFromBytes(const QByteArray& bytes);

private:
    QStringList readOrder() const;

    QString m_appFolder;
    QString m_userFolder;
};

} // namespace tonvera::settings
