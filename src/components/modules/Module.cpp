#include "components/modules/Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace tonvera::modules {

namespace {

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString moduleFolderOf(const QString& programFolder)
{
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QStringLiteral(TONVERA_INSTALLED_MODULE_DIR));
}

} // namespace

bool isInstalledLayout(const QString& programFolder)
{
    return QDir(programFolder).dirName() == QStringLiteral(TONVERA_INSTALLED_BIN_DIR_NAME)
        && QFileInfo(moduleFolderOf(programFolder)).isDir();
}

QString moduleFolder() { return moduleFolderOf(programFolder()); }

bool load(const QString& name, std::initializer_list<std::pair<const char*, void**>> symbols, QString* why)
{
    const QStringList folders{moduleFolder()};
    QStringList errors;  // one per folder tried: a module that is there but cannot load says why
    for (const QString& folder : folders) {
        QLibrary library(folder + QLatin1Char('/') + name);  // not unloaded when the object goes
        // Its symbols join the program's (RTLD_GLOBAL), as if it had been linked, for every module alike: Qt
        // expects one copy of each type's meta data. Loaded locally, the sound module crashed in about one playback of seventy,
        // in Qt's delivery of a signal from PulseAudio's thread; loaded globally, in none of 320.
        library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
        if (library.load()) {
            bool all = true;
            for (const auto& [symbol, into] : symbols)
                all = (*into = reinterpret_cast<void*>(library.resolve(symbol))) && all;
            if (all)
                return true;
            for (const auto& entry : symbols)
                *entry.second = nullptr;
        }
        errors << library.errorString();
    }
    *why = errors.join(QStringLiteral("; "));
    return false;
}

} // namespace tonvera::modules
