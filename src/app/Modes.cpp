/*
 * Looks up modes and source groups by their codes and builds their captions from the code text.
 * The code's first three characters name the source, and the text after the fifth names the
 * target.
 */
#include "app/Modes.h"

namespace modes {

bool isCdMode(QStringView code) { return code == QLatin1String(CdToMp3) || code == QLatin1String(CdToWav); }

const FileMode* fileMode(QStringView code)
{
    for (const FileMode& m : FileModes)
        if (code == QLatin1String(m.code))
            return &m;
    return nullptr;
}

const SourceGroup* sourceGroupByName(QStringView name)
{
    for (const SourceGroup& g : SourceGroups)
        if (name == QLatin1String(g.name))
            return &g;
    return nullptr;
}

const SourceGroup* sourceGroup(QStringView code)
{
    // Only file-mode codes have a group, found by the code's first three characters: "WMATOMP3"
    // gives "WMA".
    return fileMode(code) ? sourceGroupByName(code.left(3)) : nullptr;
}

// Skips the source and "TO": "MP3TOWAV" gives "WAV".
static QString targetOf(const FileMode& mode) { return QString::fromLatin1(mode.code).mid(5); }

QString modeWords(const FileMode& mode)
{
    return QString::fromLatin1(mode.code).left(3) + QStringLiteral(" TO ") + targetOf(mode);
}

QString dropHintWords(const FileMode& mode)
{
    const QString source = QString::fromLatin1(mode.code).left(3);
    return QStringLiteral("Drag %1 files here\n.%2 \u00BB .%3")
        .arg(source, source.toLower(), targetOf(mode).toLower());
}

} // namespace modes
