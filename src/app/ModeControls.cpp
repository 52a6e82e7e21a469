#include "app/ModeControls.h"

namespace tonvera::app {

static QString targetOf(const modes::FileMode& mode) { return QString::fromLatin1(mode.code).mid(5); }

QString modeWords(const modes::FileMode& mode)
{
    return QString::fromLatin1(mode.code).left(3) + QStringLiteral(" TO ") + targetOf(mode);
}

QString dropHintWords(const modes::FileMode& mode)
{
    const QString source = QString::fromLatin1(mode.code).left(3);
    return QStringLiteral("Drag %1 files here\n.%2 \u00BB .%3")
        .arg(source, source.toLower(), targetOf(mode).toLower());
}

} // namespace tonvera::app
