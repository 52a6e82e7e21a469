#include "convert/Modes.h"

namespace tonvera::modes {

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
    return fileMode(code) ? sourceGroupByName(code.left(3)) : nullptr;
}

QString targetExtension(Target target)
{
    switch (target) {
    case Target::Mp3: return QStringLiteral(".mp3");
    case Target::Ogg: return QStringLiteral(".ogg");
    case Target::Vox: return QStringLiteral(".vox");
    case Target::Wav: return QStringLiteral(".wav");
    case Target::Wma: return QStringLiteral(".wma");
    }
    return {};
}

} // namespace tonvera::modes
