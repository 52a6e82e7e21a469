// The CD branch of Start Convert as a job: the encoder configuration built from the options' values,
// and the run over the checked rows of a track list, one extraction per row, on worker threads.
//
// Threads: the job's thread opens a drive of its own (the request names it) and reads the tracks in
// order, one drive, one reader. WAV tracks are written by that thread as it reads. MP3 tracks are each
// encoded on a thread of their own, fed through a bounded queue (Mp3TrackEncoder), so that the next
// track is read while the last ones are encoded; at most request.encoders are encoded at once, and the
// reader waits for the oldest before starting another. A stop request (polled after every block) ends
// the track being read after its block, with what was read so far; tracks read to their end before it
// are still encoded to their end.
//
// Progress: one JobItem per track in hand (its row, "Extracting track <final path>", the fraction of it
// written), and the whole run's fraction by frames over the checked audio tracks.
#pragma once
#include "cd/AccurateRip.h"
#include "cd/CtdbLookup.h"
#include "cd/RipTrack.h"
#include "cd/TrackList.h"
#include "cd/TrackReading.h"
#include "common/Job.h"
#include "components/cdrom/Drive.h"
#include "components/lame/Mp3Encoder.h"
#include "convert/ConversionJob.h"
#include "convert/Modes.h"
#include "convert/NameTemplate.h"
#include "convert/ReplayGain.h"
#include "metadata/DiscLookup.h"
#include "settings/EncoderOptions.h"
#include "settings/ReadOptions.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

namespace tonvera::cd {

// The quality list's entry (0 "Low" .. 9 "Studio") as an encoder preset; Normal for no entry.
lame::Preset presetForQuality(int index);
// The encoder configuration of one Start Convert from the options window's values: 44100 Hz, joint
// stereo, MPEG-1, constant bit rate; the bit rate text's number (a rate MPEG-1 layer III does not have
// is refused by the encoder with "Invalid format parameters").
lame::Mp3EncoderConfig buildEncoderConfig(const settings::EncoderValues& values);

// The read mode and offset the options keep, as a run reads with them.
ReadSettings readSettingsOf(const settings::ReadOptions& options);

// folder, one separator, the row's text made safe as a file name, extension (".wav", ".mp3").
QString trackFilePath(const QString& folder, const QString& rowText, const QString& extension);

// What names a ripped track: its number and the disc's CD-Text (album, album artist, the track's
// performer or else the disc's), and as title the row's title when it was given one, else the track's
// CD-Text title.
// With a looked-up release, its track (the audioIndex-th audio track of the disc, from 0) gives title,
// artist, album, album artist, year and disc in place of the CD-Text.
convert::NameFields trackNameFields(const TrackRow& row, int number, const cdrom::DiscText& disc,
                                    const cdrom::DiscText& track, const metadata::Release* release = nullptr,
                                    int audioIndex = -1);

// Everything a CD run needs, taken whole when it starts.
struct CdRipRequest {
    cdrom::DriveInfo drive;            // the drive or disc image the run opens for itself
    std::vector<TrackRow> rows;        // the track list: row i (from 0) is the disc's track i + 1
    bool mp3 = true;                   // MP3 with the encoder values, else `format`
    modes::Target format = modes::Target::Wav;   // when not MP3: Wav, Flac, Opus or M4a
    settings::TargetQualities qualities;          // FLAC level, Opus and AAC bit rates, ALAC, MP3 VBR quality
    settings::EncoderValues encoder;
    QString outputFolder;              // its last level is created when missing
    int encoders = 0;                  // MP3 tracks encoded at once; 0: one per core
    ReadSettings read;                 // read mode and offset
    bool writeLog = false;             // the rip log beside the tracks (finishRip)
    bool writeCue = false;             // a cue sheet of the tracks beside them (CueSheet.h)
    bool lookUpAccurateRip = false;    // ask the AccurateRip database (accurateRip says where)
    bool lookUpCtdb = false;           // ask the CUETools database (ctdb says where)
    // Audio before track 1 (its pre-gap on the disc, before its INDEX 01) is ripped as track 0 when
    // track 1 is checked and the audio is not silence; see CdRunReport::hiddenTrack.
    bool ripHiddenTrack = false;
    AccurateRipSource accurateRip;
    CtdbSource ctdb;
    // Tracks that differ from the CUETools database are mended from the parity of its most confident entry
    // (of ctdbMinConfidence or more) once ripped, each damaged file kept beside as NAME.damaged.EXT
    // (RipLog.h, finishRip): lossless formats only (WAV, FLAC, ALAC), every audio track of the disc ripped.
    bool repairWithCtdb = false;
    int ctdbMinConfidence = 2;
    // Track names from what the disc says by this template (NameTemplate.h) when it gives a title; else,
    // and when empty, the row's text.
    QString nameTemplate;
    convert::ReplayGainMode replayGain = convert::ReplayGainMode::Off;   // album: the tracks of the run
    // The release a disc look-up found (its tracks in the order of the disc's audio tracks): it names
    // and tags the tracks where the row was not renamed otherwise. Its front cover is fetched from
    // coverArt (when set, at most coverBytes) on the run's worker and embedded in every track.
    std::optional<metadata::Release> release;
    std::optional<metadata::LookupSettings> coverArt;
    qint64 coverBytes = 10 << 20;
    // The cover is also saved beside the tracks as cover.jpg (cover.png for a PNG); a file of that name
    // there is left as it is.
    bool writeCoverFile = false;
    InsideEncoderCall insideEncoderCall = nullptr;   // tests only (RipTrack.h)
};

struct TrackReport {
    int row = -1;            // in the request, from 0; -1 for the hidden track
    QString shownPath;       // the final name it was extracted under, as the user was shown it
    QString output;          // the file kept (under its final name unless a stop cut it); empty when none
    RipResult result = RipResult::Failed;
    int number = 0;          // the disc's track number; 0 for the hidden track before track 1
    uint32_t pregap = 0;     // frames of INDEX 00
    TrackChecks checks;      // what reading it found
    AccurateRipMatch accurateRip;
    CtdbMatch ctdb;          // NotAsked when the run did not ask the CUETools database
    size_t ctdbRepairedSamples = 0;   // sample frames mended from the CUETools database's parity
    QString ctdbDamagedCopy;          // mended: where the file as it was read is kept
};

// Audio before the disc's first track ("hidden track one audio"): frames [0, frames) of the disc.
struct HiddenTrack {
    enum Status {
        None,        // track 1 starts at the disc's start
        NotAsked,    // there are such frames; the request did not ask for them or track 1
        Silent,      // they hold silence only: nothing was ripped
        Unreadable,  // they could not be read to tell
        Ripped,      // ripped as track 0, the first entry of CdRunReport::tracks
    } status = None;
    uint32_t frames = 0;
};

struct CdRunReport {
    int complete = 0;
    int failed = 0;
    bool stopped = false;              // a stop request ended the run
    QStringList outputs;               // the files kept, in track order
    QString unfinished;                // of those, the one whose track a stop cut short, under a name that
                                       // says it is incomplete; empty when none
    QVector<RipMessage> messages;      // what went wrong, in the order of the tracks
    QVector<TrackReport> tracks;       // every checked row, in order (the hidden track first); those a stop
                                       // left are NotStarted
    HiddenTrack hiddenTrack;
    ReadSettings read;                 // as the request gave it
    uint32_t discCrc = 0;              // the CUETools database's CRC of the disc's audio
    bool discCrcComplete = false;      // every audio track was read to its end: discCrc means something
    discid::AccurateRipIds accurateRipIds;
    QString musicBrainzId;
    AccurateRipLookup accurateRip;     // Unavailable with an empty why when no look-up was asked for
    QString ctdbTocId;                 // the disc's TOC ID in the CUETools database
    CtdbLookup ctdb;                   // Unavailable with an empty why when no look-up was asked for
    QString ctdbRepairNote;            // with repairWithCtdb and a track that differs: what came of the repair
    // The folder the tracks lie in: the one folder their names share below the output folder (an album
    // folder a name template made), else the output folder. The log, the cue sheet and the cover go there.
    QString trackFolder;
    QString logPath;                   // the log written; empty when none
    QString cuePath;                   // the cue sheet written; empty when none
    QString coverPath;                 // the cover file written; empty when none
    QString coverNote;                 // what became of the cover file when one was asked for; empty when
                                       // there was no cover to save
};

// A track's file as the log and the cue sheet name it: its path from the report's trackFolder (its
// file name when the tracks share one folder).
QString pathBesideTracks(const CdRunReport& report, const QString& file);

// The frames before the first track's INDEX 01 when the first track is audio and starts after the
// disc's start; 0 otherwise.
uint32_t hiddenTrackFrames(const std::vector<cdrom::Track>& tracks);

// Creates the output folder (last level only) when nothing has its name, and extracts every checked
// row i (from 1) - the disc's i-th track - into MP3 files with the encoder values' configuration or into
// WAV, FLAC, Opus or M4A files (FLAC, Opus and M4A encoded on the reading thread, EncodedTrack.h), until a stop. A data track is refused with a message. Each track is written under a
// temporary name and gets the row's name ("Track 1.wav", or "Track 1 (2).wav" when that is taken), with
// its tag, once it is kept; a track that fails leaves nothing. A track whose tag cannot be written is kept
// with a message that says why, unless the write damaged its audio. The track a stop cut short is finished
// (true headers and length) and, when it holds audio, kept as "Track 1 (incomplete).wav" and named in
// the report's unfinished: deleting it is the caller's to ask. The log, the cue sheet and the
// cover file (when asked for) go into the tracks' folder.
CdRunReport startCdConvert(const CdRipRequest& request, JobContext& context);

} // namespace tonvera::cd
