// A library mirror that keeps itself: a source folder tree made again in one target format.
//
// Each audio file below the source (the extensions of modes::SourceGroups; hidden names are passed over)
// becomes "<mirror>/<its relative folder>/<its name without extension><target extension>", converted by
// convertFile with its tags and cover; one already in the target format at no more than the target's
// quality (same codec, bit rate not above the chosen one) is copied as it is. Files matching the copy
// patterns (wildcards on the file name, "*.jpg") are copied under the same relative path. Nothing else
// goes into the mirror.
//
// State: one small file per output, "<mirror>/.tonvera-mirror/state/<output's relative path>.json",
// recording its source's relative path, the settings it was made with, the source's size and mtime, a
// hash of the source's decoded audio and one of its tag, and the output's own size and mtime (and those
// of the output it replaces, until the move is done). A pass reads these, never the outputs' contents: a
// source whose size and mtime are as recorded, with its output as recorded, is left alone without being
// opened. A changed source is hashed: new audio is converted again, a new tag only is carried into a
// copy of the output, which then takes its place.
//
// Safety: every output and state file is written under the run's own work folder
// ("<mirror>/.tonvera-mirror/work/<run>/", held by a lock file) and moved into place when complete; the
// state is moved first, then the output, so a run killed in between leaves a state the next pass sees is
// not met and does again. A move replaces only an output the state says this mirror made (its size and
// mtime as recorded); a user's file in the way is never replaced nor deleted. A pass removes the work
// folders of runs that are gone (their lock no longer held by a live process of this host).
//
// Shards: run K of N handles the sources whose relative path hashes (shardOf) to K, and deletes only
// outputs whose recorded source does; each writes only its own outputs' state files, so shards may run
// at once on a shared filesystem without a common lock.
#pragma once
#include "common/Job.h"
#include "convert/ConversionJob.h"
#include "convert/Modes.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tonvera::convert {

// The hidden folder of the mirror that holds its state and work folders.
inline constexpr const char* MirrorStateFolder = ".tonvera-mirror";

// The shard (0..shards-1) of a source's relative path: FNV-1a (32-bit) of its UTF-8 bytes, modulo shards.
int shardOf(const QString& relativePath, int shards);

// The target a format name ("mp3", "ogg", "opus", "m4a", "flac", "wav", "wma") names; nullopt for others.
std::optional<modes::Target> mirrorTarget(const QString& format);

struct MirrorRequest {
    QString source;                  // the tree mirrored
    QString mirror;                  // where; created when missing
    modes::Target target = modes::Target::Opus;
    TargetQualities qualities;
    QStringList copyPatterns;        // file-name wildcards of non-audio files copied as they are
    bool deleteGone = false;         // remove outputs (made by the mirror) whose source is gone
    int jobs = 0;                    // files at once; 0: one per core
    int shard = 0, shards = 1;       // this run handles the sources with shardOf(path, shards) == shard
    // A source changed less than this long ago, or open for writing, is left for a later pass (counted
    // in MirrorReport::waiting). 0: every source is taken as it is.
    int settleMs = 0;
    // Called when a file has ended (from the worker that did it): what was done ("converted", "retagged",
    // "copied", "removed", "failed") and the output's relative path.
    std::function<void(const QString& what, const QString& output)> fileDone;
};

struct MirrorReport {
    int converted = 0, retagged = 0, copied = 0, removed = 0, unchanged = 0;
    int waiting = 0;                 // sources left for a later pass (settleMs)
    QVector<FileFailure> failures;   // source (or output) relative path and why
    QStringList kept;                // outputs whose source is gone that are not the mirror's to remove
    bool stopped = false;
};

// Checks the request (source a folder, mirror not inside it nor it inside the mirror); empty when good.
QString mirrorProblem(const MirrorRequest& request);

// One pass over the tree, on the calling thread and jobs - 1 more. The context gets one item per file
// worked on and the total; a stop request ends the pass after the blocks in hand, leaving no output of
// a file cut short.
MirrorReport mirrorTree(const MirrorRequest& request, JobContext& context);

} // namespace tonvera::convert
