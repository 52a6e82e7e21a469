/*
 * Keeps the mode and program-folder globals plus two test overrides held in function-local
 * statics; programFolder and EndProgram consult those overrides before falling back to Qt's real
 * folder and exit.
 */
#include "app/modGeneral.h"

#include <QCoreApplication>

namespace modGeneral {

QString strMode = QStringLiteral("CDTOMP3");
QString strAppPath;

namespace {
QString& programFolderForTesting()
{
    static QString folder;
    return folder;
}

std::function<void()>& endHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

QString programFolder()
{
    return programFolderForTesting().isEmpty() ? QCoreApplication::applicationDirPath() : programFolderForTesting();
}

void setProgramFolderForTesting(const QString& folder) { programFolderForTesting() = folder; }

void EndProgram()
{
    // An empty std::function tests false, so setting an empty handler restores the real exit.
    if (endHandler())
        endHandler()();
    else
        QCoreApplication::exit(0);
}

void setEndProgramHandlerForTesting(std::function<void()> handler) { endHandler() = std::move(handler); }

} // namespace modGeneral
