/*
 * Turns command-line arguments into a list of files to open and puts that list into the main
 * window. planOpenFiles resolves each argument, which may be a plain path or a file: URL, to an
 * absolute path. It matches the path's ending against the source groups and keeps only files of
 * the first matched group's format, writing a warning line for every other file. openFiles then
 * switches the window to that group's mode, adds the kept files as a drop would, and schedules a
 * note naming the left-out files. The table below and modes::SourceGroups are joined by the
 * group's name string.
 */
#include "app/OpenFiles.h"

#include "app/MainWindow.h"
#include "convert/Modes.h"
#include "widgets/Modal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace tonvera::app {

namespace {

struct OpeningMode {
    const char* group;
    const char* mode;
};
constexpr OpeningMode OpeningModes[] = {
    {"MP3", "MP3TOWAV"}, {"WAV", "WAVTOMP3"}, {"WMA", "WMATOMP3"}, {"OGG", "OGGTOMP3"},
    {"FLAC", "FLACTOMP3"}, {"OPUS", "OPUSTOWAV"}, {"M4A", "M4ATOMP3"}};

// Returns the first source group whose extension the path ends with, ignoring case, so the order
// of SourceGroups decides which group wins when one extension ends another.
const modes::SourceGroup* groupOf(const QString& path)
{
    for (const modes::SourceGroup& group : modes::SourceGroups)
        if (path.endsWith(QLatin1String(group.extension), Qt::CaseInsensitive))
            return &group;
    return nullptr;
}

} // namespace

const char* openingModeOf(const QString& path)
{
    const modes::SourceGroup* group = groupOf(path);
    if (!group)
        return nullptr;
    // A group that has no row in OpeningModes yields null just like an unknown extension does.
    for (const OpeningMode& m : OpeningModes)
        if (qstrcmp(m.group, group->name) == 0)
            return m.mode;
    return nullptr;
}

OpenFilesPlan planOpenFiles(const QStringList& paths)
{
    OpenFilesPlan plan;
    const modes::SourceGroup* chosen = nullptr;
    for (const QString& given : paths) {
        const QUrl url(given);
        const QString path = QFileInfo(url.isLocalFile() ? url.toLocalFile() : given).absoluteFilePath();
        const QFileInfo info(path);
        const QString shown = QDir::toNativeSeparators(path);
        const modes::SourceGroup* group = groupOf(path);
        // A missing file is reported as missing even when its extension is also unknown.
        if (!info.isFile()) {
            plan.warnings << QStringLiteral("%1: no such file; left out").arg(shown);
        } else if (!group) {
            plan.warnings << QStringLiteral("%1: not an MP3, WAV, WMA, OGG, FLAC, Opus or M4A file; left out").arg(shown);
        } else if (chosen && group != chosen) {
            plan.warnings << QStringLiteral("%1: not of the first file's format (%2); left out (open one format at a time)")
                                 .arg(shown, QLatin1String(chosen->name));
        } else {
            // Only the first accepted file sets the mode; a null from openingModeOf leaves the
            // mode empty, and openFiles then lists nothing.
            if (!chosen) {
                chosen = group;
                plan.mode = QString::fromLatin1(openingModeOf(path));
            }
            plan.files << path;
        }
    }
    return plan;
}

bool openFiles(MainWindow& window, const OpenFilesPlan& plan)
{
    // The note is scheduled even when the mode cannot be shown, so the left-out files are still
    // named; the timer's context is the window, so the note is dropped if the window is destroyed
    // first.
    if (!plan.warnings.isEmpty()) {
        const QString text = (plan.files.isEmpty() ? QObject::tr("No file was opened:")
                                                   : QObject::tr("%n file(s) opened; these were left out:", nullptr,
                                                                 int(plan.files.size())))
                             + QLatin1Char('\n') + plan.warnings.join(QLatin1Char('\n'));
        // Once the event loop runs: over the main window as it is shown, not before it.
        QTimer::singleShot(0, &window, [&window, text] {
            widgets::showNote(&window, QStringLiteral("openFilesLeftOut"), QCoreApplication::applicationName(), text,
                              {}, QMessageBox::Warning);
        });
    }
    // When showFileMode fails, the function returns before any file is added.
    if (plan.mode.isEmpty() || !window.showFileMode(plan.mode))
        return false;
    QList<QUrl> urls;
    for (const QString& path : plan.files)
        urls << QUrl::fromLocalFile(path);
    window.addDroppedFiles(urls);
    return true;
}

} // namespace tonvera::app
