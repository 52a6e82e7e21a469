// The end of a rip: the disc's IDs, the AccurateRip look-up and each track's verdict, and the rip log
// written beside the tracks ("<album or Rip>.log", UTF-8): program, drive, read mode, offset, table of
// contents, disc IDs, per track the file, peak, pre-gap, CRCs, AccurateRip result and unstable frames,
// a summary line, and as its last line the SHA-256 of every byte before that line, so that an edited
// log can be told (checkRipLog, `tonvera-cli verify-log`).
#pragma once
#include "cd/AccurateRip.h"
#include "cd/CdConvert.h"
#include "cd/CueSheet.h"
#include "components/cdrom/Drive.h"
#include "components/discid/DiscId.h"

#include <QByteArray>
#include <QString>

namespace tonvera::cd {

// The disc's table of contents as the disc-ID module takes it.
discid::DiscToc discTocOf(const std::vector<cdrom::Track>& tracks);

// A track's verdict for the user: "damaged at mm:ss.ff" (its first unstable frame, or where test and
// copy differ), else the AccurateRip text and, when the run asked, "; CTDB: " and its text; "failed" /
// "stopped" for a track that did not end.
QString trackVerdict(const TrackReport& track);
// "00:00.32 before track 1, silence: not ripped" and the like.
QString hiddenTrackText(const HiddenTrack& hidden);
// True when the track was mended from the CUETools database's parity and now matches it.
bool mendedFromCtdb(const TrackReport& track);
// True when AccurateRip or the CUETools database holds the track as it was read (or mended).
bool trackVouchedFor(const TrackReport& track);
// True when the track must not pass as a good copy: damaged, or neither database vouches for it and
// one that knows the disc holds it otherwise (NOT accurate, differs).
bool trackSuspect(const TrackReport& track);

// The rip in one line, each track counted once: "1 of 4 track(s) accurate, 1 not checked by AccurateRip
// or CTDB, 1 damaged or NOT accurate, 1 failed or stopped", the counts after the first only when not 0
// (accurate: either database vouches for it; a track neither database has a verdict on is not checked,
// not good).
QString ripSummaryText(const CdRunReport& report);

// After the tracks are read (on the run's worker): the disc IDs, the look-ups (when request asks for
// them), each track's match, the repair from CTDB (when asked for and a track differs), and the log (and the cue sheet when asked for) in the tracks' folder. Fills the report's disc and track fields
// and logPath; a log that cannot be written adds a message.
// A stop heard by observer cancels the look-up.
void finishRip(const CdRipRequest& request, const cdrom::Drive& drive, CdRunReport& report, JobObserver& observer);

// Saves cover in the report's trackFolder as cover.jpg (cover.png for a PNG) unless a file of that name
// is there; says which in the report's coverNote (and coverPath when saved).
void saveCoverFile(const metadata::Cover& cover, CdRunReport& report);

// The log's text for a report, with its SHA-256 line.
QByteArray ripLogText(const CdRipRequest& request, const cdrom::Drive& drive, const CdRunReport& report);

enum class LogCheck { Intact, Edited, NoChecksum };
// Whether a log's last line is the SHA-256 of what comes before it.
LogCheck checkRipLog(const QByteArray& log);

// The tracks a rip log names a file for (resolved against its folder), with their copy CRCs, and the
// disc's table of contents from its table; check tells whether the log is as written. False, with why,
// when the file cannot be read or names no track's file.
bool readRipLog(const QString& path, CueSheet* sheet, LogCheck* check, QString* why);

} // namespace tonvera::cd
