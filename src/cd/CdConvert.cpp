#include "cd/CdConvert.h"

#include "convert/OutputNaming.h"

#include "cd/RipFlags.h"
#include "cd/RipTrack.h"
#include "cd/modAKRip32.h"
#include "settings/OutputFolder.h"

#include <QDir>
#include <QFileInfo>


namespace tonvera::cd {

int32_t PresetForQuality(int index)
{
    using namespace lame_enc;
    static constexpr int32_t presets[] = {LQP_LOW_QUALITY, LQP_NORMAL_QUALITY, LQP_HIGH_QUALITY, LQP_VOICE_QUALITY,
                                          LQP_PHONE, LQP_RADIO, LQP_TAPE, LQP_HIFI, LQP_CD, LQP_STUDIO};
    return index >= 0 && index < int(std::size(presets)) ? presets[index] : 0;
}

lame_enc::BE_CONFIG BuildEncoderConfig(const settings::EncoderValues& values)
{
    using namespace lame_enc;
    BE_CONFIG c{};
    c.dwConfig = BE_CONFIG_LAME;
    c.dwStructVersion = 1;
    c.dwStructSize = sizeof(BE_CONFIG);
    c.dwSampleRate = 44100;
    c.nMode = BE_MP3_MODE_JSTEREO;
    c.dwBitrate = uint32_t(values.bitrateKbps());
    c.nPreset = PresetForQuality(values.qualityIndex);
    c.dwMpegVersion = MPEG1;
    c.bPrivate = values.private_ ? -1 : 0;
    c.bCRC = values.crc ? -1 : 0;
    c.bCopyright = values.copyright ? -1 : 0;
    c.bOriginal = values.original ? -1 : 0;
    c.nVbrMethod = VBR_METHOD_NONE;
    return c;
}

QString TrackFilePath(const QString& folder, const QString& rowText, const QString& extension)
{
    return settings::joinFolder(folder, convert::safeFileStem(rowText) + extension);
}

CdRunSummary StartCdConvert(const std::vector<TrackRow>& rows, bool mp3, const settings::EncoderValues& encoder,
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
    QString why;
    if (!convert::createOutputFolder(outputFolder, &why)) {
        ui.showMessage(why, MessageKind::Plain);
        summary.failed = int(std::count_if(rows.begin(), rows.end(), [](const TrackRow& r) { return r.checked; }));
        return summary;
    }
    const lame_enc::BE_CONFIG config = mp3 ? BuildEncoderConfig(encoder) : lame_enc::BE_CONFIG{};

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
