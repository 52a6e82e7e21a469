#include "settings/OpenDialogFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tonvera::settings {

QString openDialogStartFolder(const QString& kept)
{
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

QString openDialogStartFolder(const SettingsFile& file) { return openDialogStartFolder(file.readAddFolder()); }

bool rememberOpenDialogFolder(const SettingsFile& file, const QString& folder, QString* whyNot)
{
    if (folder.isEmpty() || file.readAddFolder() == folder)
        return true;
    return file.writeAddFolder(folder, whyNot);
}

} // namespace tonvera::settings
