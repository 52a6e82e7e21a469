// settings.ini: the settings kept between runs. Line 1 is the output folder exactly as it was chosen
// (commas, quotes and leading spaces included); line 2, when there, the folder the open dialogs last added
// files from; each line ends in CR LF, in UTF-8. Programs that know only line 1 read these files too, and
// a one-line file reads as having no second folder.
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

    // Writes folder as the file's first line, keeping its second, creating the user folder when needed. On
    // failure returns false and, when whyNot is given, a message naming the file.
    bool writeFolder(const QString& folder, QString* whyNot = nullptr) const;

    // The folder the open dialogs last added files from (line 2 of the file read by readFolder's rule);
    // empty when none is kept.
    QString readAddFolder() const;
    // Keeps folder as line 2; line 1 stays what readFolder gives. A folder holding a line break cannot be
    // kept: false, and nothing is written.
    bool writeAddFolder(const QString& folder, QString* whyNot = nullptr) const;

    // The folder held by a file's bytes: the first line without its line end, read as UTF-8 when it is valid
    // UTF-8, else as Latin-1 (files of the old program are in the ANSI code page).
    static QString folderFromBytes(const QByteArray& bytes);
    // Every line of a file's bytes, each decoded as folderFromBytes decodes the first.
    static QStringList linesFromBytes(const QByteArray& bytes);

private:
    QStringList readOrder() const;
    // The lines of the first file in readOrder whose first line is not empty; empty when there is none.
    QStringList readLines() const;
    bool writeLines(const QStringList& lines, QString* whyNot) const;

    QString m_appFolder;
    QString m_userFolder;
};

} // namespace tonvera::settings
