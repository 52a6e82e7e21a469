#include "cd/TrackList.h"

#include "cd/modAKRip32.h"
#include "components/grabber/AudioGrabber.h"

#include <cmath>

namespace tonvera::cd {

QString LengthText(qint64 milliseconds)
{
    const auto seconds = qint64(std::nearbyint(double(milliseconds) / 1000.0));
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QChar('0')).arg(seconds % 60, 2, 10, QChar('0'));
}

QStringList DriveListEntries()
{
    QStringList entries;
    const int count = akrip32::GetNumAdapters();
    for (int k = 0; k < count; ++k) {
        const akrip32::CDREC rec = modAKRip32::GetCDRecord(k);
        entries << modAKRip32::BytesToText(rec.id, sizeof rec.id);
    }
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
        rows.push_back({QStringLiteral("Track %1").arg(n), LengthText(grabber.TrackLength()), false});
    }
    return rows;
}

} // namespace tonvera::cd
