#include "convert/Modes.h"

namespace tonvera::modes {

const CdMode* cdMode(QStringView code)
{
    for (const CdMode& m : CdModes)
        if (code == QLatin1String(m.code))
            return &m;
    return nullptr;
}

bool isCdMode(QStringView code) { return cdMode(code) != nullptr; }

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
    const FileMode* mode = fileMode(code);
    return mode ? mode->group : nullptr;
}

QString targetExtension(Target target) { return QString::fromLatin1(namesOf(target).extension); }

} // namespace tonvera::modes
