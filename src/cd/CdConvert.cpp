#include "cd/CdConvert.h"

#include "cd/RipFlags.h"
#include "cd/RipTrack.h"
#include "cd/modAKRip32.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace tonvera::cd {

uint32_t BitrateFromText(const QString& text)
{
    static const QRegularExpression leadingNumber(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?))"));
    const QRegularExpressionMatch match = leadingNumber.match(text);
    if (!match.hasMatch())
        return 0;
    QString number = match.captured(1);
    number.replace('d', 'e').replace('D', 'e');
    const double rounded = std::nearbyint(number.toDouble());
    if (!(rounded >= -2147483648.0 && rounded < 2147483648.0))
        return 0;
    return uint32_t(int32_t(rounded));   // a negative number keeps its two's-complement bits, as the field's type has it
}

int32_t PresetForQuality(int index)
{
    using namespace lame_enc;
    static constexpr int32_t presets[] = {LQP_LOW_QUALITY, LQP_NORMAL_QUALITY, LQP_HIGH_QUALITY, LQP_VOICE_QUALITY,
                                          LQP_PHONE, LQP_RADIO, LQP_TAPE, LQP_HIFI, LQP_CD, LQP_STUDIO};
    return index >= 0 && index < int(std::size(presets)) ? presets[index] : 0;
}

lame_enc::BE_CONFIG BuildEncoderConfig(const EncoderOptions& options)
{
    using namespace lame_enc;
    BE_CONFIG c{};
    c.dwConfig = BE_CONFIG_LAME;
    c.dwStructVersion = 1;
    c.dwStructSize = sizeof(BE_CONFIG);
    c.dwSampleRate = 44100;
    c.nMode = BE_MP3_MODE_JSTEREO;
    c.dwBitrate = BitrateFromText(options.bitrateText);
    c.nPreset = PresetForQuality(options.qualityIndex);
    c.dwMpegVersion = MPEG1;
    c.bPrivate = options.privateFlag ? -1 : 0;
    c.bCRC = options.crc ? -1 : 0;
    c.bCopyright = options.copyright ? -1 : 0;
    c.bOriginal = options.original ? -1 : 0;
    c.nVbrMethod = VBR_METHOD_NONE;
    return c;
}

QString TrackFilePath(const QString& folder, const QString& rowText, const QString& extension)
{
    QString name = rowText;
    for (QChar& c : name)
        if (c == '/' || c == '\\' || c == QChar(0))
            c = '_';
    if (!name.isEmpty() && name.count('.') == name.size())
        name.fill('_');
    const bool hasSeparator = folder.endsWith('/') || (QDir::separator() == '\\' && folder.endsWith('\\'));
    return (hasSeparator ? folder : folder + '/') + name + extension;
}

void CreateOutputFolder(const QString& folder)
{
    if (!folder.isEmpty() && !QFileInfo::exists(folder))
        QDir().mkdir(folder);
}

CdRunSummary StartCdConvert(const std::vector<TrackRow>& rows, bool mp3, const EncoderOptions& options,
                            const QString& outputFolder, RipObserver& ui)
{
    using namespace modGeneral;
    flgStop = false;
    flgDeleteFile = false;
    CdRunSummary summary;
    if (outputFolder.isEmpty()) {
        ui.showMessage(QStringLiteral("No output folder is set."), MessageKind::Plain);
        summary.failed = int(std::count_if(rows.begin(), rows.end(), [](const TrackRow& r) { return r.checked; }));
        return summary;
    }
    CreateOutputFolder(outputFolder);
    const lame_enc::BE_CONFIG config = mp3 ? BuildEncoderConfig(options) : lame_enc::BE_CONFIG{};

    const akrip32::TOC& toc = modAKRip32::CDToc;
    const size_t entries = toc.lastTrack >= toc.firstTrack ? size_t(toc.lastTrack - toc.firstTrack) + 2 : 0;
    const size_t count = rows.size();
    for (size_t i = 1; i <= count && !flgStop; ++i) {
        const TrackRow& row = rows[i - 1];
        if (!row.checked)
            continue;
        const QString path = TrackFilePath(outputFolder, row.text, mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav"));
        if (i + 1 > entries) {
            ui.showMessage(QStringLiteral("Track %1 is not on the disc.").arg(i), MessageKind::Plain);
            ++summary.failed;
            continue;
        }
        uint32_t first = modAKRip32::TocAddress(toc.tracks[i - 1].addr);
        const uint32_t end = modAKRip32::TocAddress(toc.tracks[i].addr);
        const RipResult result = mp3 ? RipTrackToMp3(path, first, end, config, ui) : RipTrackToWav(path, first, end, ui);
        (result == RipResult::Complete ? summary.complete : summary.failed) += 1;
    }
    summary.stopped = flgStop;
    return summary;
}

} // namespace tonvera::cd
