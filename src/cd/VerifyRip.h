// Checking rips made earlier: the AccurateRip and CTDB checksums computed again from the lossless files
// (WAV, FLAC, ALAC) a cue sheet or a rip log names, the disc looked up (or a saved entry read), and
// each track's verdict. The disc's table of contents comes from the sheet's REM TONVERA TOC lines or
// the log's table; without either, from the files' lengths (audio tracks one after another from frame
// 0). A log also gives each track's copy CRC, which the file's CRC is held against.
#pragma once
#include "cd/AccurateRip.h"
#include "cd/RipLog.h"
#include "components/discid/DiscId.h"

#include <QString>

#include <optional>
#include <vector>

namespace tonvera::cd {

struct VerifiedTrack {
    int number = 0;             // 0: the hidden track before track 1, which no checksum of the disc counts
    QString file;
    bool read = false;          // the file was read whole; else error says why
    QString error;
    uint32_t crc = 0;
    uint32_t accurateRipV1 = 0, accurateRipV2 = 0;
    AccurateRipMatch match;
    std::optional<uint32_t> loggedCrc;   // the copy CRC the rip log gives for the track
    bool differsFromLog() const { return read && loggedCrc && *loggedCrc != crc; }
};

struct VerifyReport {
    QString source;             // the cue sheet or rip log read
    bool fromLog = false;
    LogCheck logCheck = LogCheck::NoChecksum;   // fromLog: whether the log is as it was written
    std::vector<VerifiedTrack> tracks;
    discid::AccurateRipIds ids;
    AccurateRipLookup lookup;
    uint32_t discCrc = 0;
    bool discCrcComplete = false;
};

// target: a cue sheet, a rip log (*.log), or a folder holding either (its first *.cue, else its first
// *.log). False, with why, when there is nothing to read; files that cannot be read are reported per
// track.
bool verifyRip(const QString& target, const AccurateRipSource& source, VerifyReport* report, QString* why);

} // namespace tonvera::cd
