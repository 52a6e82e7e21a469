// The file conversion engine: the run over a list of files, the per-file conversion, and the copy
// loop, without windows. The conversion window and tonvera-cli both drive it, as a job on worker threads.
//
// Run (convertFiles): in the run's mode (request.modeCode, taken at its start: a mode chosen in the window
// during a run changes nothing of it) it makes the mode's pass setup and converts the request's checked items, several at once (request.jobs), each
// started in list order. A stop request ends the run: no further file is started, and each file in hand
// ends after its block: its unfinished output is removed (or, with keepPartial, kept under its final
// name with true headers).
//
// One file (convertFile): opens the source, writes it under a temporary name with the mode's writer
// settings, closes both, and gives the finished file its final name (OutputNaming.h: never an existing
// file). A file that fails (source unreadable or with nothing readable, output not creatable, write
// error part-way) is reported in the outcome with a reason and leaves no output behind. A damaged source
// (one that ends well before the length its header promises, a decoding error part-way, damage its
// decoder passed over) is converted as far as it can be read, with a warning "damaged or truncated".
// The output keeps the source's channels where its format holds them (channelsKept), else they are
// mixed down with a notice. Safe to run on several threads at once with separate observers.
//
// Progress (ConversionObserver): per file, status("Converting <path>", or "Converting File <path>" for
// WAV), then after every block of Channels x SampleRate frames progress(fraction of Length) and
// stopRequested(). A run reports into a JobContext: one item per file in hand (its row, its status
// line, its fraction), the whole run's fraction over the checked files.
#pragma once
#include "common/Job.h"
#include "components/audiofile/AudioFileSettings.h"
#include "convert/Modes.h"
#include "convert/OutputNaming.h"
#include "settings/TargetQualities.h"
#include "convert/ReplayGain.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace tonvera {
class AudioFile;
}

namespace tonvera::convert {

using ConversionObserver = JobObserver;
using settings::TargetQualities;

// "Progress 42 %" for 42.93 percent: the whole percent, never more than 100.
QString progressText(double percent);

// Writer settings a pass makes once (prepareMp3, prepareOgg, then the chosen qualities); the per-file
// target steps (VOX 0, WAV "", WMA 41 or the chosen profile) are made by convertFile itself.
struct WriterSetup {
    std::optional<audiofile::Mp3EncoderSettings> mp3;  // unset: the component's defaults
    std::optional<audiofile::OggSettings> ogg;
    int wmaProfile = 41;
    audiofile::FlacSettings flac;
    audiofile::OpusSettings opus;
    audiofile::M4aSettings m4a;
};
void prepareMp3(WriterSetup& setup);   // 44100 Hz, 320 kbit/s, 2 channels
void prepareOgg(WriterSetup& setup);   // 44100 Hz, 2 channels, 128 kbit/s
WriterSetup passSetup(const modes::FileMode& mode, const TargetQualities& qualities = {});

struct FileOutcome {
    enum Status { Converted, Cancelled, Failed } status = Failed;
    QString output;    // the path written: empty when Failed, and when Cancelled without keepPartial
    QString reason;    // why it failed
    QString warning;   // what was wrong with a source that was converted as far as it could be read
    std::shared_ptr<const loudness::Meter> loudness;   // what was converted, when its loudness was measured
    QString notice;    // what the conversion changed that the user did not choose (channels mixed down)
};

// One file's encoding spread over threads (ParallelEncode.h): the source is cut into stretches of
// stretchFrames frames (0: the engine's choice), encoded at once and joined.
struct StretchOptions {
    int threads = 1;
    qint64 stretchFrames = 0;
};

// The channels an output of target keeps; a source of more is mixed down (to stereo, or mono for VOX).
int channelsKept(modes::Target target);

// Converts source (whose file name, without folder, names the output) into the namer's folder.
// keepPartial: a stopped file keeps what was written (with true headers) and takes its final name.
FileOutcome convertFile(const modes::FileMode& mode, const WriterSetup& setup, const QString& source,
                        const QString& fileName, OutputNamer& namer, ConversionObserver& observer,
                        bool keepPartial = false);
// The same with the output's name given (below the namer's folder). measureLoudness: the samples are
// measured as they are copied (no second pass), and the output gets its track's ReplayGain tags.
// stretches: the threads this file may use (a long source of a target that allows it is encoded in
// stretches; a file kept partial or measured goes through copyAudio).
FileOutcome convertFile(const modes::FileMode& mode, const WriterSetup& setup, const QString& source,
                        const OutputName& name, OutputNamer& namer, ConversionObserver& observer,
                        bool keepPartial, bool measureLoudness, const StretchOptions& stretches = {});

// The copy loop: reader open on the source; opens output on writer (already set up), copies block by
// block with progress, closes both. On failure the output is deleted, and so is a stopped one unless
// keepPartial. A damaged source (less than its length promises, a decoding error part-way, damage the
// decoder reports) gets a warning in the outcome; one of which nothing can be read though its header
// promises audio fails. meter, when given, is fed every block copied (wide samples as 16-bit ones).
FileOutcome copyAudio(AudioFile& reader, AudioFile& writer, const QString& output, ConversionObserver& observer,
                      bool keepPartial = false, loudness::MeterThread* meter = nullptr);

// What damage a source showed, read up to position frames (where its data ended, or the error readError
// ended it): "damaged or truncated: " and the findings; empty when it showed none. Before reader closes.
QString damageOf(const AudioFile& reader, qint64 position, const QString& readError = {});

// One row of a file list as a run takes it.
struct ListItem {
    QString path;        // the source's full path
    bool checked = true;
    QString fileName;    // names the output; empty: the file name of path
};

// Everything a run needs, taken whole when it starts.
struct ConversionRequest {
    QVector<ListItem> items;
    QString outputFolder;                  // must exist (createOutputFolder)
    QString modeCode;                      // the run's mode, taken when it starts as the list is
    int jobs = 0;                          // files converted at once; 0: one per core
    bool keepPartial = false;              // see convertFile
    TargetQualities qualities;
    // Output names: from the source's tags by this template (NameTemplate.h) when they give a title,
    // else the source's file name. Empty: always the file name.
    QString nameTemplate;
    // Set: each output goes into the folder that holds its source below treeRoot, made under the output
    // folder ("root/a/b/x.wav" -> "<out>/a/b/x.mp3"); a source outside treeRoot fails.
    QString treeRoot;
    // Track: every output gets its track's ReplayGain tags; Album: also the album's, over the outputs of
    // one folder.
    ReplayGainMode replayGain = ReplayGainMode::Off;
    // While fewer files than cores (or jobs) are left, a file's encoding is spread over the spare ones in
    // stretches of this many frames; 0: the engine's choice.
    qint64 stretchFrames = 0;
};

// The deepest folder that holds every checked item's source (the tree a window keeps); empty for none.
QString commonFolder(const QVector<ListItem>& items);

// The output name of a source under request's template and tree; empty stem, with why set, when the
// source lies outside the tree.
OutputName outputNameFor(const ConversionRequest& request, const QString& source, const QString& fileName,
                         QString* why);

struct FileFailure {
    QString source;
    QString reason;
};

struct JobReport {
    QStringList outputs;              // every file written (converted, or cut short by a stop with keepPartial)
    QStringList keptPartial;          // of those, the ones cut short by a stop (keepPartial)
    QStringList removed;              // sources whose unfinished output a stop removed
    QVector<FileFailure> failures;    // files that could not be converted, in the order met
    QVector<FileFailure> warnings;    // damaged or truncated sources, converted as far as they could be read
    QVector<FileFailure> notices;     // converted sources the conversion changed (channels mixed down)
    bool cancelled = false;
};

// The run, on the calling thread and request.jobs - 1 more; returns when every file has ended.
JobReport convertFiles(const ConversionRequest& request, JobContext& context);

// One message listing the failures, the warnings and the removed outputs with their reasons; empty when
// there were none.
QString failureMessage(const JobReport& report);

} // namespace tonvera::convert
