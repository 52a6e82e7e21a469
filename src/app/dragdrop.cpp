/*
 * Builds and reads the NUL-separated selection text of an open dialog, and cuts file names out of
 * paths.
 */
#include "app/dragdrop.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace dragdrop {

namespace {
constexpr QChar Nul(u'\0');
}

QString SelectionText(const QStringList& files)
{
    // No files give an empty string, and one file gives its path unchanged.
    if (files.size() <= 1)
        return files.value(0);
    // The folder all files lie in; a file in a folder below it keeps that part in its name.
    QDir folder = QFileInfo(files.first()).absoluteDir();
    auto holdsAll = [&] {
        // The trailing slash keeps /music from counting as the folder of /musical/a.mp3; the root
        // path already ends with one.
        const QString prefix = folder.absolutePath().endsWith(u'/') ? folder.absolutePath() : folder.absolutePath() + u'/';
        return std::all_of(files.begin(), files.end(),
                           [&](const QString& f) { return QFileInfo(f).absoluteFilePath().startsWith(prefix); });
    };
    // Climbs one folder at a time until it holds every file, and stops at the root, where cdUp
    // fails. E.g. /m/a.mp3 and /m/rock/b.mp3 stay at /m, while /m/a.mp3 and /x/b.mp3 climb to /.
    while (!holdsAll() && folder.cdUp()) {
    }
    QString text = folder.absolutePath();
    for (const QString& file : files)
        text += Nul + folder.relativeFilePath(QFileInfo(file).absoluteFilePath());
    return text;
}

int SelectionCount(const QString& text)
{
    const int nuls = int(text.count(Nul));
    // Each name follows exactly one NUL, so the NUL count is the name count.
    return nuls == 0 ? 1 : nuls;
}

QString SelectionItem(const QString& text, int n)
{
    const qsizetype firstNul = text.indexOf(Nul);
    if (firstNul < 0)
        return text;
    QString folder = text.left(firstNul);
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += folder.contains(u'\\') && !folder.contains(u'/') ? u'\\' : u'/';
    const QStringList names = text.mid(firstNul + 1).split(Nul);
    // An n outside 1 to the number of names gives just the folder with its separator.
    if (n < 1 || n > names.size())
        return folder;
    return folder + names.at(n - 1);
}

QString FileNameOfPath(const QString& path)
{
    // lastIndexOf gives -1 when the character is absent, so with neither separator the cut is -1
    // and mid(0) returns the whole path.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

} // namespace dragdrop
