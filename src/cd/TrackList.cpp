#include "cd/TrackList.h"

#include "components/audioinfo/LengthText.h"

#include "cd/modAKRip32.h"
#include "components/grabber/AudioGrabber.h"

#include <cmath>

namespace tonvera::cd {

QStringList DriveListEntries()
{
    // One listing for all records: each listing opens every drive to ask for its name.
    akrip32::CDLIST list{};
    akrip32::GetCDList(&list);
    QStringList entries;
    for (int k = 0; k < list.num; ++k)
        entries << modAKRip32::BytesToText(list.cd[k].id, sizeof list.cd[k].id);
    return entries;
}

std::vector<TrackRow> RefillTrackList(int driveIndex)
{
    std::vector<TrackRow> rows;
    modAKRip32::CloseCD();
    if (!modAKRip32::OpenCD(driveIndex))
        return rows;
    AudioGrabber grabber;
    grabber.setDriveNumber(driveIndex + 1);
    grabber.ReadDisc();
    for (int n = 1; n <= grabber.TrackCount(); ++n) {
        grabber.setTrackIndex(n);
        rows.push_back({QStringLiteral("Track %1").arg(n), tonvera::MinutesSeconds(grabber.TrackLength()), false});
    }
    return rows;
}

} // namespace tonvera::cd
