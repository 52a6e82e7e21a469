#include "cd/CdConvert.h"

#include "cd/EncodedTrack.h"
#include "cd/RipLog.h"
#include "cd/RipTrack.h"
#include "components/audioinfo/TagFile.h"
#include "convert/OutputNaming.h"
#include "settings/OutputFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <deque>
#include <memory>

namespace tonvera::cd {

lame::Preset presetForQuality(int index)
{
    using lame::Preset;
    static constexpr Preset presets[] = {Preset::Low, Preset::Normal, Preset::High, Preset::Voice, Preset::Phone,
                                         Preset::Radio, Preset::Tape, Preset::HiFi, Preset::Cd, Preset::Studio};
    return index >= 0 && index < int(std::size(presets)) ? presets[index] : Preset::Normal;
}

lame::Mp3EncoderConfig buildEncoderConfig(const settings::EncoderValues& values)
{
    lame::Mp3EncoderConfig c;
    c.inputRate = 44100;
    c.channels = 2;
    c.mode = lame::ChannelMode::JointStereo;
    c.bitrateKbps = values.bitrateKbps();
    c.preset = presetForQuality(values.qualityIndex);
    c.mpeg1 = true;
    c.privateBit = values.private_;
    c.crc = values.crc;
    c.copyright = values.copyright;
    c.original = values.original;
    return c;
}

ReadSettings readSettingsOf(const settings::ReadOptions& options)
{
    ReadSettings read;
    read.mode = options.secure ? ReadMode::Secure : ReadMode::Burst;
    read.offsetSamples = options.offsetSamples;
    return read;
}

QString trackFilePath(const QString& folder, const QString& rowText, const QString& extension)
{
    return convert::OutputNamer(folder).firstName(rowText + extension, extension);
}

convert::NameFields trackNameFields(const TrackRow& row, int number, const cdrom::DiscText& disc,
                                    const cdrom::DiscText& track, const metadata::Release* release, int audioIndex)
{
    convert::NameFields fields;
    fields.track = number;
    const metadata::ReleaseTrack* known =
        release && audioIndex >= 0 && audioIndex < release->tracks.size() ? &release->tracks[audioIndex] : nullptr;
    const QString own = known ? known->title : track.title;
    if (known) {
        fields.title = row.title.value_or(own);
        fields.artist = known->artist;
        fields.albumArtist = release->artist;
        fields.album = release->title;
        fields.year = release->date.left(4);
        fields.disc = release->mediumCount > 1 ? release->mediumPosition : 0;
        return fields;
    }
    fields.title = row.title.value_or(own);
    fields.artist = track.performer.isEmpty() ? disc.performer : track.performer;
    fields.albumArtist = disc.performer;
    fields.album = disc.title;
    return fields;
}

uint32_t hiddenTrackFrames(const std::vector<cdrom::Track>& tracks)
{
    return !tracks.empty() && tracks[0].isAudio ? tracks[0].start : 0;
}

namespace {

// CD-Text as a tag holds it (the disc's bytes may hold control characters).
cdrom::DiscText tagTextOf(const cdrom::DiscText& text)
{
    return {audioinfo::tagText(text.title), audioinfo::tagText(text.performer)};
}

// What a looked-up release adds to a track's tag: its IDs, the disc's place in the set and the cover.
audioinfo::RipReleaseTags releaseTags(const metadata::Release& release, int audioIndex, const metadata::Cover& cover)
{
    audioinfo::RipReleaseTags tags;
    tags.albumArtist = release.artist;
    tags.year = release.date;
    if (!release.tracks.isEmpty())
        tags.trackTotal = int(release.tracks.size());
    if (release.mediumCount > 1) {
        tags.disc = release.mediumPosition;
        tags.discTotal = release.mediumCount;
    }
    const auto put = [&tags](const char* key, const QString& value) {
        if (!value.isEmpty())
            tags.identifiers.insert(QString::fromLatin1(key), value);
    };
    put("MUSICBRAINZ_ALBUMID", release.id);
    put("MUSICBRAINZ_ALBUMARTISTID", release.artistId);
    put("MUSICBRAINZ_RELEASEGROUPID", release.releaseGroupId);
    if (audioIndex >= 0 && audioIndex < release.tracks.size()) {
        const metadata::ReleaseTrack& track = release.tracks[audioIndex];
        put("MUSICBRAINZ_ARTISTID", track.artistId);
        put("MUSICBRAINZ_TRACKID", track.recordingId);
        put("MUSICBRAINZ_RELEASETRACKID", track.trackId);
    }
    tags.cover.data = cover.data;
    tags.cover.mimeType = cover.mimeType;
    return tags;
}

} // namespace

namespace {

// Frames written over all checked tracks, for the run's fraction; shared by the reader and the encoders.
class RunFrames {
public:
    RunFrames(JobContext& context, uint64_t total) : m_context(context), m_total(total) {}
    void addToTotal(uint64_t frames) { m_total += frames; }   // before the first add()
    void add(uint64_t frames)
    {
        std::lock_guard lock(m_lock);   // so that the fraction only grows
        m_done += frames;
        if (m_total > 0)
            m_context.progress(double(m_done) / double(m_total));
    }

private:
    JobContext& m_context;
    uint64_t m_total;
    std::mutex m_lock;
    uint64_t m_done = 0;
};

// One track's progress as an item of the run's context: progress() from the thread that writes the
// track, stopRequested() from the reader.
class TrackSlot : public JobObserver {
public:
    TrackSlot(JobContext& context, RunFrames& run, int row, uint32_t frames)
        : m_context(context), m_run(run), m_row(row), m_frames(frames)
    {
    }
    // The read in hand (Secure's test, copy, re-reads): the run's status line.
    void status(const QString& text) override { m_context.status(QStringLiteral("track %1, ").arg(m_row + 1) + text); }
    void progress(double fraction) override
    {
        m_context.itemProgress(m_row, fraction);
        const auto now = uint32_t(fraction * m_frames + 0.5);
        if (now > m_reported) {
            m_run.add(now - m_reported);
            m_reported = now;
        }
    }
    bool stopRequested() override { return m_context.stopRequested(); }

private:
    JobContext& m_context;
    RunFrames& m_run;
    int m_row;
    uint32_t m_frames;
    uint32_t m_reported = 0;
};

// Where track index (from 0) lies among the disc's audio, for the offset and the checksums.
TrackPlace placeOf(const std::vector<cdrom::Track>& tracks, size_t index)
{
    TrackPlace place{tracks[index].start, tracks[index].end};
    const auto firstAudio = std::find_if(tracks.begin(), tracks.end(), [](const cdrom::Track& t) { return t.isAudio; });
    const auto lastAudio = std::find_if(tracks.rbegin(), tracks.rend(), [](const cdrom::Track& t) { return t.isAudio; });
    if (firstAudio == tracks.end())
        return place;
    place.audioEnd = lastAudio->end;
    place.isFirstAudio = &*firstAudio == &tracks[index];
    place.isLastAudio = &*lastAudio == &tracks[index];
    place.discSample = uint64_t(place.first - firstAudio->start) * 588;
    return place;
}

// Whether frames [0, frames) of the disc hold sound: Ripped when they do (they are to be ripped), else
// Silent, or Unreadable when a block cannot be read (three tries).
HiddenTrack::Status holdsSound(cdrom::Drive& drive, uint32_t frames)
{
    std::vector<uint8_t> block(FramesPerRead * cdrom::FrameBytes);
    for (uint32_t at = 0; at < frames;) {
        const uint32_t count = std::min(FramesPerRead, frames - at);
        bool read = false;
        for (int attempt = 0; attempt < 3 && !read; ++attempt)
            read = drive.readAudio(at, count, block.data());
        if (!read)
            return HiddenTrack::Unreadable;
        if (std::any_of(block.begin(), block.begin() + count * cdrom::FrameBytes, [](uint8_t b) { return b != 0; }))
            return HiddenTrack::Ripped;
        at += count;
    }
    return HiddenTrack::Silent;
}

// A track's name with " (incomplete)" after it, which the cut that fits a long name to the folder keeps
// (publish leaves room for " (9999)" too).
convert::OutputName incompleteName(convert::OutputName name, const QString& extension)
{
    const QString mark = QStringLiteral(" (incomplete)");
    const int room = convert::MaxNamePartBytes - int(qstrlen(" (9999)")) - int((mark + extension).toUtf8().size());
    name.stem = convert::cutToUtf8Bytes(name.stem, qMax(1, room)) + mark;
    return name;
}

// A checked row on its way: from the reader, through its encoder for MP3, to its final name.
struct TrackJob {
    TrackReport report;
    QString temporary;
    convert::OutputName name;
    audioinfo::RipTrackTags tags;
    std::optional<audioinfo::RipReleaseTags> releaseTags;   // from a disc look-up
    std::shared_ptr<loudness::Meter> meter;   // set when the run measures loudness
    std::unique_ptr<TrackSlot> slot;
    std::unique_ptr<Mp3TrackEncoder> encoder;
    TrackOutcome outcome;
};

// The album's ReplayGain over the tracks read to their end; a tag that cannot be written is reported
// (the track keeps its own gain).
void addAlbumGain(const std::vector<std::unique_ptr<TrackJob>>& jobs, CdRunReport& report)
{
    std::vector<convert::MeasuredOutput> measured;
    for (const std::unique_ptr<TrackJob>& job : jobs)
        if (job->meter && job->outcome.result == RipResult::Complete && !job->report.output.isEmpty())
            measured.push_back({job->report.output, job->meter});
    const QMap<QString, QString> failures = convert::writeAlbumGain(measured);
    for (auto it = failures.begin(); it != failures.end(); ++it)
        report.messages.append({QStringLiteral("%1: %2").arg(it.key(), it.value())});
}

// The folder the tracks share below outputFolder (the folders their names made), else outputFolder.
QString trackFolderOf(const QString& outputFolder, const QVector<TrackReport>& tracks)
{
    // Absolute paths on both sides: an output folder named relative to the working folder ("--out out")
    // must not be taken twice.
    const QDir root(QFileInfo(outputFolder).absoluteFilePath());
    std::optional<QStringList> common;
    for (const TrackReport& track : tracks) {
        const QString file = track.output.isEmpty() ? track.shownPath : track.output;
        if (file.isEmpty())
            continue;
        QStringList folders = root.relativeFilePath(QFileInfo(file).absoluteFilePath()).split(QLatin1Char('/'));
        folders.removeLast();
        if (!common) {
            common = folders;
            continue;
        }
        qsizetype same = 0;
        while (same < common->size() && same < folders.size() && (*common)[same] == folders[same])
            ++same;
        common->resize(same);
    }
    if (!common || common->isEmpty() || common->contains(QStringLiteral("..")))
        return outputFolder;
    return root.filePath(common->join(QLatin1Char('/')));
}

} // namespace

QString pathBesideTracks(const CdRunReport& report, const QString& file)
{
    return report.trackFolder.isEmpty() ? QFileInfo(file).fileName()
                                        : QDir(report.trackFolder).relativeFilePath(QFileInfo(file).absoluteFilePath());
}

CdRunReport startCdConvert(const CdRipRequest& request, JobContext& context)
{
    CdRunReport report;
    const int checked = int(std::count_if(request.rows.begin(), request.rows.end(),
                                          [](const TrackRow& r) { return r.checked; }));
    const auto refuseAll = [&](const QString& why) {
        report.messages.append({why});
        report.failed = checked;
        return report;
    };
    if (request.outputFolder.isEmpty())
        return refuseAll(QStringLiteral("No output folder is set."));
    QString why;
    if (!convert::createOutputFolder(request.outputFolder, &why))
        return refuseAll(why);
    if (checked == 0)
        return report;
    cdrom::Drive drive;
    if (!drive.open(request.drive))
        return refuseAll(drive.errorString());

    const std::vector<cdrom::Track>& tracks = drive.tracks();
    uint64_t totalFrames = 0;
    for (size_t i = 0; i < request.rows.size() && i < tracks.size(); ++i)
        if (request.rows[i].checked && tracks[i].isAudio && tracks[i].end >= tracks[i].start)
            totalFrames += tracks[i].frames();
    RunFrames runFrames(context, totalFrames);
    const auto lastAudio = std::find_if(tracks.rbegin(), tracks.rend(), [](const cdrom::Track& t) { return t.isAudio; });
    const auto firstAudio = std::find_if(tracks.begin(), tracks.end(), [](const cdrom::Track& t) { return t.isAudio; });
    DiscCrc discCrc(firstAudio == tracks.end() ? 0 : uint64_t(lastAudio->end - firstAudio->start) * 588);
    lame::Mp3EncoderConfig config = buildEncoderConfig(request.encoder);
    // The LAME Info tag (Xing for VBR) gives players the track's exact length and its gapless edges.
    config.infoTag = true;
    if (request.qualities.mp3Vbr)
        config.vbrQuality = *request.qualities.mp3Vbr;   // VBR from the Formats: LAME's -V quality
    const QString extension = modes::targetExtension(request.mp3 ? modes::Target::Mp3 : request.format);
    const size_t encoders = size_t(request.encoders > 0 ? request.encoders : qMax(1, QThread::idealThreadCount()));
    convert::OutputNamer namer(request.outputFolder);
    // The release's front cover, once for every track; a cover that cannot be had leaves the tracks without.
    metadata::Cover cover;
    if (request.release && request.release->hasFrontCover && request.coverArt) {
        metadata::LookupSettings coverSettings = *request.coverArt;
        coverSettings.cancelled = [&context] { return context.stopRequested(); };
        cover = metadata::fetchFrontCover(request.release->id, request.coverBytes, coverSettings);
        if (!cover.error.isEmpty())
            report.messages.append({QStringLiteral("The tracks have no cover: %1.").arg(cover.error)});
    }

    // A track ends here, on the thread that wrote it: kept with its tag under its final name, or removed.
    // A tag that cannot be written costs the track only when the write damaged its audio (a full disk).
    const auto finishTrack = [&](TrackJob& job, TrackOutcome& outcome) {
        if (outcome.result == RipResult::Failed) {
            QFile::remove(job.temporary);
        } else {
            if (job.meter)
                job.tags.replayGain = convert::replayGainFields(job.temporary, job.meter->measurement());
            QString tagWhy, publishWhy;
            bool audioIntact = true;
            if (!audioinfo::writeRipTags(job.temporary, job.tags, &tagWhy, job.releaseTags ? &*job.releaseTags : nullptr,
                                         &audioIntact))
                outcome.messages.append({QStringLiteral("The tag of %1 could not be written: %2; %3")
                                             .arg(job.report.shownPath, tagWhy,
                                                  audioIntact ? QStringLiteral("the track is kept.")
                                                              : QStringLiteral("the track is not kept."))});
            job.report.output = audioIntact ? namer.publish(job.temporary, job.name, extension, &publishWhy) : QString();
            if (job.report.output.isEmpty()) {
                QFile::remove(job.temporary);
                if (audioIntact)
                    outcome.messages.append({publishWhy});
                outcome.result = RipResult::Failed;
            }
        }
        context.endItem(job.report.row);
    };
    // A track a stop cut short keeps its audio, finished, only under a name that says it is incomplete,
    // never under its final name; one that holds no audio leaves nothing.
    const auto endTrack = [&](TrackJob& job, TrackOutcome& outcome) {
        if (outcome.result != RipResult::Stopped)
            return finishTrack(job, outcome);
        if (outcome.framesWritten == 0) {
            QFile::remove(job.temporary);
            context.endItem(job.report.row);
            return;
        }
        job.name = incompleteName(job.name, extension);
        finishTrack(job, outcome);
    };

    // The hidden track: ripped when asked for with track 1 and it holds sound.
    HiddenTrack& hiddenTrack = report.hiddenTrack;
    hiddenTrack.frames = hiddenTrackFrames(tracks);
    if (hiddenTrack.frames > 0)
        hiddenTrack.status = !request.ripHiddenTrack || request.rows.empty() || !request.rows[0].checked
                                 ? HiddenTrack::NotAsked
                                 : holdsSound(drive, hiddenTrack.frames);
    const bool ripHidden = hiddenTrack.status == HiddenTrack::Ripped;
    TrackPlace hiddenPlace;   // before the disc's first audio track: AccurateRip skips nothing of it
    if (ripHidden) {
        runFrames.addToTotal(hiddenTrack.frames);
        hiddenPlace.end = hiddenTrack.frames;
        hiddenPlace.audioEnd = placeOf(tracks, 0).audioEnd;
    }

    std::vector<std::unique_ptr<TrackJob>> jobs;   // every checked row tried, in order
    std::deque<TrackJob*> encoding;                // MP3 tracks whose encoder may still run, oldest first
    const auto collect = [](TrackJob& job) {
        job.outcome = job.encoder->wait();
        job.encoder.reset();
    };
    bool stopped = false;
    // Entry 0 is the hidden track before track 1, ripped when ripHidden; entry i the disc's track i. After
    // a stop, the checked tracks left are listed as not started, under the names they would have had.
    for (size_t i = 0; i <= request.rows.size(); ++i) {
        const bool hidden = i == 0;
        if (hidden ? !ripHidden : !request.rows[i - 1].checked)
            continue;
        stopped = stopped || context.stopRequested();
        TrackJob& job = *jobs.emplace_back(std::make_unique<TrackJob>());
        job.report.row = int(i) - 1;
        if (i > tracks.size()) {
            job.outcome.messages.append({QStringLiteral("Track %1 is not on the disc.").arg(i)});
            continue;
        }
        const cdrom::Track track = hidden ? cdrom::Track{0, 0, tracks[0].start, true, 0} : tracks[i - 1];
        job.report.number = track.number;
        job.report.pregap = track.pregap;
        if (!track.isAudio) {
            job.outcome.messages.append(
                {QStringLiteral("Track %1 is a data track, not audio: it was not extracted.").arg(i)});
            continue;
        }
        // The track is written under a temporary name and named when it is kept: a run that is killed or a
        // track that fails leaves nothing under a final name, and no file of the folder is replaced.
        // The track's number and the disc's count, with the disc's CD-Text where it has any. The hidden
        // track is named as track 1 would be, numbered 0 and titled for what it is.
        const int trackIndex = hidden ? 0 : int(i - 1);
        const cdrom::DiscText disc = tagTextOf(drive.discText());
        const cdrom::DiscText text = tagTextOf(drive.trackText(tracks[size_t(trackIndex)].number));
        const int audioIndex = hidden ? -1 : int(std::count_if(tracks.begin(), tracks.begin() + trackIndex,
                                                               [](const cdrom::Track& t) { return t.isAudio; }));
        const metadata::Release* release = request.release ? &*request.release : nullptr;
        const TrackRow& row = request.rows[size_t(trackIndex)];
        convert::NameFields fields = trackNameFields(row, tracks[size_t(trackIndex)].number, disc, text, release,
                                                     hidden ? 0 : audioIndex);
        QString nameTemplate = request.nameTemplate;
        if (hidden) {
            fields.track = 0;
            if (!fields.title.isEmpty())
                fields.title = QStringLiteral("Hidden Track One Audio");
            nameTemplate.replace(QStringLiteral("%track%"), QStringLiteral("00"));
        }
        const QString named = convert::expandNameTemplate(nameTemplate, fields);
        job.name = !named.isEmpty() ? convert::OutputName::ofPath(QString(), named)
                                    : convert::OutputName::ofFileName((hidden ? QStringLiteral("Track 0") : row.text) + extension);
        job.report.shownPath = namer.firstName(job.name, extension);
        if (stopped) {
            job.outcome.result = RipResult::NotStarted;
            continue;
        }
        job.temporary = namer.reserveTemporary(job.name, extension, &why);
        if (job.temporary.isEmpty()) {
            job.report.shownPath.clear();   // refused before it began: the message says why
            job.outcome.messages.append({why});
            continue;
        }
        job.tags = {track.number, int(tracks.size()), fields.title, fields.artist, disc.title, {}};
        if (release) {
            job.tags.album = release->title;
            job.releaseTags = releaseTags(*release, audioIndex, cover);
        }
        if (request.replayGain != convert::ReplayGainMode::Off)
            job.meter = std::make_shared<loudness::Meter>(44100, 2);
        context.beginItem(job.report.row, QStringLiteral("Extracting track ") + job.report.shownPath);
        job.slot = std::make_unique<TrackSlot>(context, runFrames, job.report.row, track.frames());
        const TrackPlace place = hidden ? hiddenPlace : placeOf(tracks, i - 1);
        // Every format's frames pass the track's loudness meter (when ReplayGain is asked for) on their way.
        // The disc's CRC begins at track 1.
        const TrackRead read = [&](TrackSink& sink, QString* readWhy) {
            MeteringSink metered(sink, job.meter.get());
            return readTrackChecked(drive, place, request.read, metered, *job.slot, job.report.checks,
                                    hidden ? nullptr : &discCrc, readWhy);
        };
        if (!request.mp3) {
            job.outcome = request.format == modes::Target::Wav
                              ? ripTrackToWav(read, job.temporary, job.report.shownPath, track.frames(), *job.slot)
                              : ripTrackToFile(read, job.temporary, job.report.shownPath, track.frames(),
                                               request.format, request.qualities, *job.slot);
            endTrack(job, job.outcome);
            stopped = job.outcome.result == RipResult::Stopped;
            continue;
        }
        while (encoding.size() >= encoders) {
            collect(*encoding.front());
            encoding.pop_front();
        }
        if (track.end < track.start) {
            job.outcome.messages.append({QStringLiteral("Frames %1 to %2 are not a track.").arg(track.start).arg(track.end)});
            finishTrack(job, job.outcome);
            continue;
        }
        job.encoder = std::make_unique<Mp3TrackEncoder>(
            job.temporary, job.report.shownPath, track.frames(), *job.slot,
            [&endTrack, &job](TrackOutcome& outcome) { endTrack(job, outcome); }, request.insideEncoderCall);
        if (!job.encoder->start(config)) {
            collect(job);
            continue;
        }
        QString readWhy;
        const ReadEnd how = read(*job.encoder, &readWhy);
        job.encoder->end(how, readWhy);
        encoding.push_back(&job);
        stopped = how == ReadEnd::Stopped;
    }
    for (TrackJob* job : encoding)
        collect(*job);

    for (const std::unique_ptr<TrackJob>& job : jobs) {
        job->report.result = job->outcome.result;
        report.messages += job->outcome.messages;
        if (job->outcome.result != RipResult::NotStarted)
            (job->outcome.result == RipResult::Complete ? report.complete : report.failed) += 1;
        if (!job->report.output.isEmpty()) {
            report.outputs << job->report.output;
            if (job->outcome.result == RipResult::Stopped)
                report.unfinished = job->report.output;
        }
        report.tracks.append(job->report);
    }
    report.stopped = stopped;
    if (request.replayGain == convert::ReplayGainMode::Album)
        addAlbumGain(jobs, report);
    report.read = request.read;
    report.discCrc = discCrc.crc();
    report.discCrcComplete = discCrc.complete();
    report.trackFolder = trackFolderOf(request.outputFolder, report.tracks);
    if (request.writeCoverFile && !cover.data.isEmpty() && !report.outputs.isEmpty())
        saveCoverFile(cover, report);
    finishRip(request, drive, report, context);
    return report;
}

} // namespace tonvera::cd
