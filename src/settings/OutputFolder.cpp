#include "settings/OutputFolder.h"

#include <QDir>

namespace tonvera::settings {

QString defaultOutFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\ConvertedAudio");
#else
    return QDir::homePath() + QStringLiteral("/ConvertedAudio");
#endif
}

QString joinFolder(const QString& folder, const QString& name, PathStyle style)
{
    if (folder.isEmpty())
        return name;
    const bool windows = style == PathStyle::Windows;
    const auto isSeparator = [windows](QChar c) { return c == u'/' || (windows && c == u'\\'); };
    qsizetype end = folder.size();
    while (end > 0 && isSeparator(folder[end - 1]))
        --end;
    // What is left of a root is nothing ("/", "\") or a drive ("C:"); the root keeps its one separator.
    const QString stem = folder.left(end);
    const QChar separator = windows ? u'\\' : u'/';
    if (stem.isEmpty())
        return folder.left(1) + name;
    return stem + separator + name;
}

} // namespace tonvera::settings
