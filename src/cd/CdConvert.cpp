#include "cd/CdConvert.h"

#include "cd/RipTrack.h"
#include "components/audioinfo/TagFile.h"
#include "convert/OutputNaming.h"
#include "settings/OutputFolder.h"

#include <QFile>

#include <algorithm>

namespace tonvera::cd {

lame::Preset presetForQuality(int index)
{
    using lame::Preset;
    static constexpr Preset presets[] = {Preset::Low, Preset::Normal, Preset::High, Preset::Voice, Preset::Phone,
                                         Preset::Radio, Preset::Tape, Preset::HiFi, Preset::Cd, Preset::Studio};
    return index >= 0 && index < int(std::size(presets)) ? presets[index] : Preset::Normal;
}

lame::Mp3EncoderConfig buildEncoderConfig(const settings::EncoderValues& values)
{
    lame::Mp3EncoderConfig c;
    c.inputRate = 44100;
    c.channels = 2;
    c.mode = lame::ChannelMode::JointStereo;
    c.bitrateKbps = values.bitrateKbps();
    c.preset = presetForQuality(values.qualityIndex);
    c.mpeg1 = true;
    c.privateBit = values.private_;
    c.crc = values.crc;
    c.copyright = values.copyright;
    c.original = values.original;
    return c;
}

QString trackFilePath(const QString& folder, const QString& rowText, const QString& extension)
{
    return convert::OutputNamer(folder).firstName(rowText + extension, extension);
}

CdRunSummary startCdConvert(cdrom::Drive& drive, const std::vector<TrackRow>& rows, bool mp3,
                            const settings::EncoderValues& encoder, const QString& outputFolder, RipObserver& ui)
{
    CdRunSummary summary;
    const int checked = int(std::count_if(rows.begin(), rows.end(), [](const TrackRow& r) { return r.checked; }));
    if (outputFolder.isEmpty()) {
        ui.showMessage(QStringLiteral("No output folder is set."), MessageKind::Plain);
        summary.failed = checked;
        return summary;
    }
    QString why;
    if (!convert::createOutputFolder(outputFolder, &why)) {
        ui.showMessage(why, MessageKind::Plain);
        summary.failed = checked;
        return summary;
    }
    const lame::Mp3EncoderConfig config = buildEncoderConfig(encoder);
    const std::vector<cdrom::Track>& tracks = drive.tracks();
    const QString extension = mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
    convert::OutputNamer namer(outputFolder);
    RipRun run;
    for (size_t i = 1; i <= rows.size() && !run.stop; ++i) {
        const TrackRow& row = rows[i - 1];
        if (!row.checked)
            continue;
        if (i > tracks.size()) {
            ui.showMessage(QStringLiteral("Track %1 is not on the disc.").arg(i), MessageKind::Plain);
            ++summary.failed;
            continue;
        }
        const cdrom::Track& track = tracks[i - 1];
        if (!track.isAudio) {
            ui.showMessage(QStringLiteral("Track %1 is a data track, not audio: it was not extracted.").arg(i),
                           MessageKind::Plain);
            ++summary.failed;
            continue;
        }
        // The track is written under a temporary name and named when it is kept: a run that is killed or a
        // track that fails leaves nothing under a final name, and no file of the folder is replaced.
        const QString name = row.text + extension;
        const QString temporary = namer.reserveTemporary(name, extension, &why);
        if (temporary.isEmpty()) {
            ui.showMessage(why, MessageKind::Plain);
            ++summary.failed;
            continue;
        }
        run.shownFile = namer.firstName(name, extension);
        uint32_t first = track.start;
        RipResult result = mp3 ? ripTrackToMp3(drive, temporary, first, track.end, config, run, ui)
                               : ripTrackToWav(drive, temporary, first, track.end, run, ui);
        if (result == RipResult::Failed) {
            QFile::remove(temporary);
        } else if (QFile::exists(temporary)) {   // a cancelled track the user chose to delete is gone already
            // The track's number and the disc's count, with the disc's CD-Text where it has any.
            const cdrom::DiscText disc = drive.discText(), text = drive.trackText(track.number);
            QString tagWhy;
            // A track whose tag cannot be written is not trusted either (the write fails on a full disk).
            const bool tagged = audioinfo::writeRipTags(
                temporary, {track.number, int(tracks.size()), text.title,
                            text.performer.isEmpty() ? disc.performer : text.performer, disc.title},
                &tagWhy);
            const QString saved = tagged ? namer.publish(temporary, name, extension, &why) : QString();
            if (!tagged)
                why = QStringLiteral("The tag of %1 could not be written: %2").arg(run.shownFile, tagWhy);
            if (saved.isEmpty()) {
                QFile::remove(temporary);
                ui.showMessage(why, MessageKind::Plain);
                result = RipResult::Failed;
            } else {
                summary.outputs << saved;
                ui.trackSaved(saved);
            }
        }
        (result == RipResult::Complete ? summary.complete : summary.failed) += 1;
    }
    summary.stopped = run.stop;
    return summary;
}

} // namespace tonvera::cd
