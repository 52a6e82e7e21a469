// Checking a library of earlier rips without their discs. Every folder below a root that holds WAV, FLAC
// or ALAC (M4A) tracks is an album, checked as verify checks one rip: from its cue sheet or rip log when it
// has one that can be read, else from its tracks in track-number (or name) order as a disc without data
// tracks whose table of contents their lengths give. Each track is read once for its AccurateRip and CTDB
// sums; the disc is looked up in AccurateRip and in the CUETools database (CTDB). An album whose audio
// differs from a CTDB entry with parity is read once more to tell whether that entry's parity would mend
// it. Albums run on several threads at once; each service is asked at most once per interval, a pace that
// all of them share. Symbolic links to folders are not followed.
#pragma once
#include "cd/AccurateRip.h"
#include "cd/CtdbLookup.h"
#include "cd/VerifyRip.h"

#include <QString>

#include <chrono>
#include <vector>

namespace tonvera {
class JobContext;
}

namespace tonvera::cd {

struct LibraryVerifyRequest {
    QString library;                  // the folder whose tree is checked
    int jobs = 0;                     // albums checked at once; 0: one per core
    bool lookUp = true;               // false: the sums alone, no service asked
    AccurateRipSource accurateRip;    // its address and limits (its beforeRequest is the pace's own)
    CtdbSource ctdb;
    std::chrono::milliseconds interval{1000};   // the least time between two requests to one service
};

struct CtdbTrackMatch {
    enum Status { NotChecked, NotInDatabase, Accurate, Differs } status = NotChecked;
    int confidence = 0;   // Accurate: the summed confidence of the entries that hold the track's CRC
};

struct AlbumCheck {
    enum Verdict {
        Accurate,     // every track is vouched for by AccurateRip or CTDB
        Repairable,   // a track differs, and a CTDB entry's parity mends the album to that entry
        Differs,      // a track matches neither database where one knows the disc, or differs from its log
        Unknown,      // nothing differs, but not every track is vouched for (unknown disc, service failed)
        NotCdRip,     // a track's length is not a whole number of CD frames
        Unreadable,   // a track or the album's sheet or log could not be read
    } verdict = Unknown;
    QString folder;                          // the album's folder, absolute
    QString problem;                         // NotCdRip, Unreadable: why, as a sentence
    VerifyReport rip;                        // the tracks, their sums, the AccurateRip look-up
    QString listingUnused;                   // why the folder's cue sheet or log was not used; empty when it was
    std::vector<CtdbTrackMatch> ctdbTracks;  // one per rip.tracks entry
    CtdbLookup ctdb;
    // Repairable: the CTDB entry whose parity mends the album, and the sample frames it changes. A repair
    // starts from these; Differs with a CTDB entry of this disc: why its parity does not mend it.
    QString repairEntryId;
    size_t samplesToRepair = 0;
    QString notRepairable;

    bool repairable() const { return verdict == Repairable; }
    // An album that could not be checked whole.
    bool failed() const { return verdict == NotCdRip || verdict == Unreadable; }
    // Audio that is not what the databases or its log say it should be.
    bool suspect() const { return verdict == Differs || verdict == Repairable; }
};

struct LibraryVerifyReport {
    std::vector<AlbumCheck> albums;   // in the order of their folders' paths
    QStringList withoutRips;          // folders without subfolders that hold no track to check
    QString why;                      // the library itself could not be read
    bool cancelled = false;
};

// Every album below request.library (the root too); progress items are the albums in their order.
LibraryVerifyReport verifyLibrary(const LibraryVerifyRequest& request, JobContext& context);

// "accurate", "repairable", "differs", "unknown", "not a CD rip", "unreadable"
QString albumVerdictText(AlbumCheck::Verdict verdict);
// "accurate (confidence N)", "differs", "not in database", "not checked"
QString ctdbTrackText(const CtdbTrackMatch& match);

} // namespace tonvera::cd
