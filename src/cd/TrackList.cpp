/*
 * Lists the drives and the open drive's tracks as the plain strings and rows the main window
 * shows. refillTrackList reopens a drive and then builds its rows through trackRows.
 */
#include "cd/TrackList.h"

#include "components/audioinfo/LengthText.h"

namespace tonvera::cd {

QStringList driveListEntries()
{
    QStringList entries;
    for (const cdrom::DriveInfo& drive : cdrom::listDrives())
        entries << drive.name;
    return entries;
}

std::vector<TrackRow> trackRows(const cdrom::Drive& drive)
{
    std::vector<TrackRow> rows;
    int n = 0;
    for (const cdrom::Track& track : drive.tracks()) {
        // Milliseconds, rounded to the nearest.
        const qint64 ms = (qint64(track.frames()) * 1000 + cdrom::FramesPerSecond / 2) / cdrom::FramesPerSecond;
        // Rows are numbered from 1 in the drive's track order, starting unchecked.
        rows.push_back({QStringLiteral("Track %1").arg(++n), tonvera::minutesSeconds(ms), false});
    }
    return rows;
}

std::vector<TrackRow> refillTrackList(cdrom::Drive& drive, int driveIndex)
{
    // The drive is closed first, so a failed open returns no rows.
    drive.close();
    if (!drive.open(driveIndex))
        return {};
    return trackRows(drive);
}

} // namespace tonvera::cd
