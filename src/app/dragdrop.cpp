#include "app/dragdrop.h"

#include <QFileInfo>

namespace dragdrop {

namespace {
constexpr QChar Nul(u'\0');
}

QString SelectionText(const QStringList& files)
{
    if (files.size() <= 1)
        return files.value(0);
    QString text = QFileInfo(files.first()).absolutePath();
    for (const QString& file : files)
        text += Nul + FileNameOfPath(file);
    return text;
}

int SelectionCount(const QString& text)
{
    const int nuls = int(text.count(Nul));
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
    if (n < 1 || n > names.size())
        return folder;
    return folder + names.at(n - 1);
}

QString FileNameOfPath(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

} // namespace dragdrop
