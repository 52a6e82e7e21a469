// settings.ini: the settings kept between runs. Line 1 is the output folder exactly as it was chosen
// (commas, quotes and leading spaces included); line 2, when there, the folder the open dialogs last added
// files from; line 3, when there, the qualities chosen for the conversion targets (TargetQualities's text);
// line 4, how CD rips read (ReadOptions's text); line 5, the disc look-up's choices (LookupOptions's
// text); line 6, how outputs are named and tagged (NamingOptions's text); a line that is missing or
// empty gives its defaults. Each line ends in CR LF, in UTF-8. Programs that know only line 1 read these files too, and
// a one-line file reads as having no second folder. A line that is not UTF-8 (a file written on Windows in its
// ANSI code page) reads as Latin-1 and is written back with its bytes unchanged unless it is the line set.
// Only what a folder's name can hold is read (64 KiB a line): a longer line reads as empty.
//
// Where it lies: an installed program (one in the layout an installation makes: <prefix>/bin beside the
// module folder) keeps it in the user's configuration folder, and reads an old settings.ini beside the
// program only when that folder is the user's own (owned by the user, writable by no one else). A program
// run from where it was built or unpacked keeps it beside itself, or in the user's configuration folder
// when the program's folder is not writable.
#pragma once
#include "settings/LookupOptions.h"
#include "settings/NamingOptions.h"
#include "settings/ReadOptions.h"
#include "settings/TargetQualities.h"

#include <QString>
#include <QStringList>

namespace tonvera::settings {

class SettingsFile {
public:
    // appFolder: the program's folder. userFolder: the per-user configuration folder, by default
    // the platform's (QStandardPaths::AppConfigLocation).
    explicit SettingsFile(QString appFolder, QString userFolder = defaultUserFolder());
    // installed: whether appFolder is an installed program's (by default isInstalledProgram(appFolder)).
    SettingsFile(QString appFolder, QString userFolder, bool installed);

    static QString defaultUserFolder();
    // Whether programFolder lies in an installation's layout (modules::isInstalledLayout).
    static bool isInstalledProgram(const QString& programFolder);

    // Where writing goes: userFolder/settings.ini for an installed program; else appFolder/settings.ini when
    // files can be created in appFolder, else userFolder/settings.ini.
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

    // The target qualities kept in line 3; the defaults when there is none.
    settings::TargetQualities readQualities() const;
    // Keeps qualities as line 3; the folders stay as they are.
    bool writeQualities(const settings::TargetQualities& qualities, QString* whyNot = nullptr) const;

    // The CD read mode and offset kept in line 4, and the look-up's choices kept in line 5; the defaults
    // when there are none. Each write keeps the other lines.
    ReadOptions readReadOptions() const;
    bool writeReadOptions(const ReadOptions& options, QString* whyNot = nullptr) const;
    LookupOptions readLookupOptions() const;
    bool writeLookupOptions(const LookupOptions& options, QString* whyNot = nullptr) const;
    // The names and tags chosen in the options, kept in line 6.
    NamingOptions readNamingOptions() const;
    bool writeNamingOptions(const NamingOptions& options, QString* whyNot = nullptr) const;

    // The folder held by a file's bytes: the first line without its line end, read as UTF-8 when it is valid
    // UTF-8 to its end, else as Latin-1 (a file written on Windows may be in its ANSI code page).
    static QString folderFromBytes(const QByteArray& bytes);
    // Every line of a file's bytes, each decoded as folderFromBytes decodes the first.
    static QStringList linesFromBytes(const QByteArray& bytes);

private:
    QStringList readOrder() const;
    // The lines (their bytes, without line ends) of the first file in readOrder whose first line is not
    // empty; empty when there is none.
    QList<QByteArray> readRawLines() const;
    QStringList readLines() const;
    bool writeLines(const QList<QByteArray>& lines, QString* whyNot) const;
    // Writes line index (from 0) as line, keeping the bytes of the others (an empty first line becomes
    // readFolder()); empty lines after the last that holds something are dropped, beyond index.
    bool replaceLine(int index, const QByteArray& line, QString* whyNot) const;

    QString m_appFolder;
    QString m_userFolder;
    bool m_installed = false;
};

} // namespace tonvera::settings
