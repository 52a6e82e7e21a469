// The drive list and the track list of the main window, as data: the window shows what these give.
#pragma once
#include "components/cdrom/Drive.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <vector>

namespace tonvera::cd {

// A row of the track list: "Track n" (or the name Rename gave it) and the length text.
struct TrackRow {
    QString text;
    QString lengthText;
    bool checked = false;
    QString result = QString();   // what the last rip made of the track: "accurate (...)", "damaged at ..."
    // The title the track was given (Rename, the disc's CD-Text, a release), as given: its tag's title.
    // text is its form as a file name. None while the row is the disc's own "Track n".
    std::optional<QString> title = std::nullopt;
};

// One entry per drive, in the order of cdrom::listDrives(): the name of each.
QStringList driveListEntries();

// The rows of the open drive's tracks, unchecked; empty when nothing is open.
std::vector<TrackRow> trackRows(const cdrom::Drive& drive);

// A drive was chosen: closes drive, opens entry driveIndex (from 0) of the drive list with its table of
// contents, and lists its tracks. Empty when the drive cannot be opened or holds no tracks.
std::vector<TrackRow> refillTrackList(cdrom::Drive& drive, int driveIndex);

} // namespace tonvera::cd
