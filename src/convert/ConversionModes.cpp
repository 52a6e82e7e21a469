#include "convert/ConversionModes.h"

namespace tonvera::convert {

namespace {

constexpr ConversionMode modeTable[] = {
    {"MP3TOWAV", PassSetup::None, Target::Wav},       {"MP3TOWMA", PassSetup::None, Target::Wma},
    {"WMATOMP3", PassSetup::None, Target::Mp3},       {"WMATOOGG", PassSetup::None, Target::Ogg},
    {"WMATOWAV", PassSetup::None, Target::Wav},       {"WMATOVOX", PassSetup::None, Target::Vox},
    {"OGGTOMP3", PassSetup::None, Target::Mp3},       {"OGGTOWAV", PassSetup::None, Target::Wav},
    {"OGGTOWMA", PassSetup::None, Target::Wma},       {"OGGTOVOX", PassSetup::None, Target::Vox},
    {"MP3TOVOX", PassSetup::None, Target::Vox},       {"WAVTOMP3", PassSetup::PrepareMp3, Target::Mp3},
    {"WAVTOWMA", PassSetup::PrepareMp3, Target::Wma}, {"WAVTOVOX", PassSetup::PrepareMp3, Target::Vox},
    {"MP3TOOGG", PassSetup::PrepareOgg, Target::Ogg}, {"WAVTOOGG", PassSetup::PrepareOgg, Target::Ogg},
};

} // namespace

std::span<const ConversionMode> fileModes() { return modeTable; }

const ConversionMode* findFileMode(const QString& code)
{
    for (const ConversionMode& m : modeTable)
        if (code == QLatin1String(m.code))
            return &m;
    return nullptr;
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

} // namespace tonvera::convert
