#include "components/modules/Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace tonvera::modules {

bool load(const QString& name, std::initializer_list<std::pair<const char*, void**>> symbols, QString* why)
{
    QStringList folders;
    if (QCoreApplication::instance()) {
        const QString programFolder = QCoreApplication::applicationDirPath();
        folders << programFolder
                << QDir::cleanPath(programFolder + QLatin1Char('/') + QStringLiteral(TONVERA_INSTALLED_MODULE_DIR));
    }
    folders << QStringLiteral(TONVERA_MODULE_DIR);
    folders.removeDuplicates();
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
