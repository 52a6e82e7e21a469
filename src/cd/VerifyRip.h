// Checking rips made earlier: the AccurateRip and CTDB checksums computed again from the lossless files
// (WAV, FLAC, ALAC) a cue sheet or a rip log names, the disc looked up (or a saved entry read), and
// each track's verdict. The disc's table of contents comes from the sheet's REM TONVERA TOC lines or
// the log's table; without either, from the files' lengths (audio tracks one after another from frame
// 0). A log also gives each track's copy CRC, which the file's CRC is held against. Only files in the
// folder of the sheet or log that names them (or below it) are read: a name that leads elsewhere is
// refused. One file is open at a time.
#pragma once
#include "cd/AccurateRip.h"
#include "cd/RipLog.h"
#include "components/discid/DiscId.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tonvera {
class AudioFile;
}

namespace tonvera::cd {

struct VerifiedTrack {
    int number = 0;             // 0: the hidden track before track 1, which no checksum of the disc counts
    QString file;               // resolved against the folder of the sheet or log that names it
    QString shownName;          // file as seen from that folder ("Track 1.wav"); the whole path when outside it
    bool read = false;          // the file was read whole; else error says why
    QString error;
    uint32_t crc = 0;
    uint32_t accurateRipV1 = 0, accurateRipV2 = 0;
    uint32_t ctdbCrc = 0;       // the CRC of the part of the track the CTDB disc CRC counts (CTDB's track CRC)
    AccurateRipMatch match;
    std::optional<uint32_t> loggedCrc;   // the copy CRC the rip log gives for the track
    bool differsFromLog() const { return read && loggedCrc && *loggedCrc != crc; }
};

struct VerifyReport {
    QString cueSheet;           // the cue sheet read; empty when none
    QString log;                // the rip log read; empty when none
    LogCheck logCheck = LogCheck::NoChecksum;   // with a log: whether it is as it was written
    bool hasLog() const { return !log.isEmpty(); }
    std::vector<VerifiedTrack> tracks;
    discid::DiscToc toc;        // the disc's table of contents, as read or made from the files' lengths
    discid::AccurateRipIds ids;
    AccurateRipLookup lookup;
    uint32_t discCrc = 0;
    bool discCrcComplete = false;
};

// target: a cue sheet, a rip log (*.log), or a folder: then both its first *.cue and its first *.log
// when it holds them, the sheet's tracks held against the log's CRCs (a track only the log names is
// checked too; one the two name different files for is not read). False, with why, when there is
// nothing to read; files that cannot be read or are refused are reported per track.
bool verifyRip(const QString& target, const AccurateRipSource& source, VerifyReport* report, QString* why);

// files (in folder or below it), in the disc's order, as the tracks 1, 2, ... of a disc without data
// tracks, its table of contents made from their lengths; checked as verifyRip checks a sheet's tracks.
void verifyFiles(const QString& folder, const QStringList& files, const AccurateRipSource& source, VerifyReport* report);

// path opened for reading as a ripped track: CD audio (44100 Hz, 16-bit, stereo) in a lossless format
// (WAV, FLAC, ALAC). Its length in sample frames, or -1 with why.
qint64 openRippedFile(AudioFile& file, const QString& path, QString* why);

} // namespace tonvera::cd
