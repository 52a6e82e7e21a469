// The drive list and the track list of the main window, as data: the window shows what these give.
#pragma once
#include <QString>
#include <QStringList>

#include <vector>

namespace tonvera::cd {

// A row of the track list: "Track n" (or the name Rename gave it) and the length text.
struct TrackRow {
    QString text;
    QString lengthText;
    bool checked = false;
};

// One entry per drive of the drive layer, in record order: the identification text of each.
QStringList DriveListEntries();

// A drive was chosen: closes the open drive, opens drive driveIndex (from 0) with its TOC, and lists
// its tracks, unchecked. Empty when the drive cannot be opened or holds no tracks.
std::vector<TrackRow> RefillTrackList(int driveIndex);

} // namespace tonvera::cd
