// Mending a rip from the CUETools database: the entry whose parity is used, its parity fetched and held
// against the rip's sums, and a lossless track file (WAV, FLAC, ALAC) written again mended, the damaged
// file kept beside it.
#pragma once
#include "cd/Checksums.h"
#include "cd/CtdbLookup.h"
#include "cd/CtdbParity.h"

#include <QString>

#include <cstdint>

namespace tonvera::cd {

// The most confident of the lookup's entries with a parity file and at least minConfidence; null when none.
const CtdbEntry* ctdbRepairEntry(const CtdbLookup& lookup, int minConfidence);

// The entry's parity fetched (as many symbols as it has, up to CtdbMaxNpar) and held against the
// sums of the whole disc with parity: NotRepairable with why when the parity cannot be had either.
CtdbRepairPlan planCtdbRepairFrom(const CtdbChecksums& sums, const CtdbEntry& entry, const CtdbSource& source);

// What the most confident entry with parity (ctdbRepairEntry) makes of the disc's sums (null when they
// were not computed over the whole disc), and note saying so in a line: "entry N (confidence C) mends S
// sample(s)", or why the rip cannot be mended (then the plan is NotRepairable).
CtdbRepairPlan ctdbRepairPlan(const CtdbChecksums* sums, const CtdbLookup& lookup, const CtdbSource& source,
                              int minConfidence, QString* note);

// The sample frames of [first, first + frames) (from the audio's start) the plan changes.
size_t ctdbSamplesChanged(const CtdbRepairPlan& plan, uint64_t first, uint64_t frames);

// "<folder>/<name>.damaged.<ext>": where the damaged file of a repaired track is kept.
QString damagedCopyPath(const QString& path);

// Writes the track file at path again with the plan's corrections (the file's audio starts at sample
// frame first of the disc's audio), in its own format (WAV, FLAC or ALAC in M4A) with its tag, through a
// temporary name; the file is decoded again and must give what was written. Then the damaged file is
// moved to damagedCopyPath(path) (never over a file there) and the mended one takes its name. sums, when
// given, is fed the mended audio. False, with why, when any step fails: path is then as it was.
bool repairTrackFile(const QString& path, uint64_t first, const CtdbRepairPlan& plan, TrackChecksums* sums,
                     QString* why);

} // namespace tonvera::cd
