// Cue sheets of ripped tracks, one file per track, and reading them back for `verify`.
//
// The sheet written puts each track's pre-gap at the end of the file before it (as the disc holds it:
// a track's frames run to the next track's INDEX 01), as INDEX 00 of the next track inside that file; a
// first track's pre-gap is a PREGAP, unless it was ripped as the hidden track: then that file holds
// track 1's INDEX 00 and track 1's file its INDEX 01. "REM TONVERA TOC" lines keep the whole table of contents (data
// tracks and the lead-out included), so that the disc IDs can be computed again from the sheet alone.
#pragma once
#include "cd/CdConvert.h"
#include "components/cdrom/Drive.h"
#include "components/discid/DiscId.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tonvera::cd {

QByteArray cueSheetText(const CdRunReport& report, const std::vector<cdrom::Track>& tracks, const cdrom::DiscText& disc);

struct CueTrack {
    int number = 0;
    QString file;   // as the sheet names it, resolved against the sheet's folder
    std::optional<uint32_t> loggedCrc;   // read from a rip log: the copy CRC it gives
};

// The tracks of an earlier rip, from its cue sheet or its log.
struct CueSheet {
    std::vector<CueTrack> tracks;   // audio tracks with a file, in order
    discid::DiscToc toc;            // from REM TONVERA TOC; empty tracks when the sheet has none
};

// False, with why, when the sheet cannot be read or names no track.
bool readCueSheet(const QString& path, CueSheet* sheet, QString* why);

} // namespace tonvera::cd
