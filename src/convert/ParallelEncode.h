// One file's encoding spread over several threads: the source is cut into stretches at the target
// codec's frame boundaries, each stretch is read by a reader of its own and encoded with its pre-roll
// and post-roll (components/audiofile/Stretches.h), and the stretches are joined in order as they
// finish, into a file that decodes as one encoder's would (exact length, no seam).
#pragma once
#include "convert/ConversionJob.h"

#include <optional>

namespace tonvera::convert {

// Encodes the source that reader has open (keeping keepChannels channels, as the reader was asked) into
// output with the pass's setup, in stretches on options.threads threads, with the copy loop's progress, stop
// and outcome (copyAudio); reader is closed when it returns a value. nullopt, with output untouched or
// removed, where copyAudio is to convert the file instead: one thread; a source that is not an
// uncompressed file of exact length, or too short for two stretches; a target that cannot be written in
// stretches (Stretches.h); damage met in the source or stretches that could not be joined (copyAudio
// then converts and reports it as ever).
std::optional<FileOutcome> encodeInStretches(AudioFile& reader, const QString& source, int keepChannels,
                                             const WriterSetup& setup, const QString& output,
                                             ConversionObserver& observer, const StretchOptions& options);

} // namespace tonvera::convert
