/*
 * Converts a list of audio files into one target format on several worker threads, and turns the
 * results into a report. convertFiles takes the request's mode and builds one WriterSetup for the
 * pass with passSetup. Each checked row then goes to a worker, which names its output with
 * outputNameFor and converts it with convertFile. convertFile opens the source and reserves a
 * temporary output through the OutputNamer. It then either encodes in stretches or copies block by
 * block with copyAudio, carries the tags over and publishes the file under its final name. After
 * runOnThreads returns, the outcomes are folded into a JobReport in list order, and failureMessage
 * renders that report.
 */
#include "convert/ConversionJob.h"

#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/TagFile.h"
#include "convert/NameTemplate.h"
#include "convert/ParallelEncode.h"
#include "convert/TagCarrying.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>
#include <cmath>

namespace tonvera::convert {

QString progressText(double percent)
{
    // The percent is clamped to 0..100 before it is floored, so 42.93 gives 42, 150 gives 100 and
    // -3 gives 0. Flooring rather than rounding keeps 99.6 from showing as 100.
    const int whole = int(std::floor(qBound(0.0, percent, 100.0)));
    return QStringLiteral("Progress %1 %").arg(whole);
}

void prepareMp3(WriterSetup& setup)
{
    audiofile::Mp3EncoderSettings mp3;
    mp3.SampleRate = 44100;
    mp3.BitRate = 320;
    mp3.Channels = 2;
    setup.mp3 = mp3;
}

void prepareOgg(WriterSetup& setup)
{
    audiofile::OggSettings ogg;
    ogg.rate = 44100;
    ogg.channels = 2;
    ogg.bitRateKbps = 128;
    setup.ogg = ogg;
}

WriterSetup passSetup(const modes::FileMode& mode, const TargetQualities& qualities)
{
    WriterSetup setup;
    // The mode's own pass setup comes first, and the chosen qualities below override its fields.
    // An Mp3 pass with mp3BitRate 192 ends with 44100 Hz, 2 channels and 192 kbit/s.
    if (mode.setup == modes::PassSetup::Mp3)
        prepareMp3(setup);
    else if (mode.setup == modes::PassSetup::Ogg)
        prepareOgg(setup);
    if (qualities.mp3BitRate || qualities.mp3Vbr) {
        if (!setup.mp3)
            setup.mp3 = audiofile::Mp3EncoderSettings{};
        // VBR wins when both are set, and only one of the two fields is written. The other keeps
        // what the pass setup or the defaults gave it.
        if (qualities.mp3Vbr)
            setup.mp3->VbrQuality = *qualities.mp3Vbr;
        else
            setup.mp3->BitRate = *qualities.mp3BitRate;
    }
    if (qualities.oggBitRate) {
        if (!setup.ogg)
            setup.ogg = audiofile::OggSettings{};
        setup.ogg->bitRateKbps = *qualities.oggBitRate;
    }
    if (qualities.wmaProfile)
        setup.wmaProfile = *qualities.wmaProfile;
    // These four are written on every call, whatever the mode; setUpWriter reads each one only for
    // its own target.
    setup.flac.level = qualities.flacLevel;
    setup.opus.bitRateKbps = qualities.opusBitRate;
    setup.m4a.codec = qualities.m4aLossless ? audiofile::M4aSettings::Alac : audiofile::M4aSettings::Aac;
    setup.m4a.bitRateKbps = qualities.aacBitRate;
    return setup;
}

int channelsKept(modes::Target target)
{
    switch (target) {
    // WAV keeps as many channels as AudioFile allows, FLAC, Opus and M4A keep up to 8, and VOX is
    // mono. MP3, OGG and WMA fall through to the stereo default below.
    case modes::Target::Wav: return AudioFile::MaxChannels;
    case modes::Target::Flac:
    case modes::Target::Opus:
    case modes::Target::M4a: return 8;
    case modes::Target::Vox: return 1;
    case modes::Target::Mp3:
    case modes::Target::Ogg:
    case modes::Target::Wma: break;
    }
    return 2;
}

namespace {

// Only the reason is set; the empty output is what later steps read as "nothing was written".
FileOutcome failed(QString reason) { return {FileOutcome::Failed, QString(), std::move(reason), QString(), nullptr, QString()}; }

// The writer settings of the pass and of the target's own step.
void setUpWriter(AudioFile& writer, const WriterSetup& setup, modes::Target target)
{
    // The mp3 and ogg settings are applied whenever they are set, whatever the target; the switch
    // then picks the output format, and Mp3 and Ogg need no call of their own.
    if (setup.mp3)
        writer.mp3Settings() = *setup.mp3;
    if (setup.ogg)
        writer.setOggFormat(setup.ogg->rate, setup.ogg->channels, setup.ogg->bitRateKbps);
    switch (target) {
    case modes::Target::Vox: writer.setVoxFormat(0); break;
    case modes::Target::Wav: writer.setWavFormat(QString()); break;
    case modes::Target::Wma: writer.setWmaFormat(setup.wmaProfile); break;
    case modes::Target::Flac: writer.setFlacFormat(setup.flac.level); break;
    case modes::Target::Opus: writer.setOpusFormat(setup.opus.bitRateKbps); break;
    case modes::Target::M4a:
        writer.setM4aFormat(setup.m4a.codec == audiofile::M4aSettings::Alac, setup.m4a.bitRateKbps);
        break;
    case modes::Target::Mp3:
    case modes::Target::Ogg: break;
    }
}

} // namespace

QString damageOf(const AudioFile& reader, qint64 position, const QString& readError)
{
    // qMax keeps the divisions below away from a reported rate of 0.
    const int rate = qMax(1, reader.sampleRate());
    const qint64 promised = qMax(reader.length(), reader.promisedLength());
    QStringList found;
    if (!readError.isEmpty())
        found << QStringLiteral("%1 after %2 s").arg(readError).arg(double(position) / rate, 0, 'f', 1);
    // A length read from a header may be an estimate: only a clear shortfall is named.
    const qint64 missing = promised - position;
    // Both limits must be passed: more than 5% of the promised frames and more than half a second.
    // At 44100 Hz, a promise of 441000 frames read to 400000 misses 41000, above both 22050 and
    // 22050, so it is named. Read to 430000, it misses only 11000 and is not.
    if (missing > promised / 20 && missing > rate / 2)
        found << QStringLiteral("its header promises %1 s, %2 s could be read")
                     .arg(double(promised) / rate, 0, 'f', 1).arg(double(position) / rate, 0, 'f', 1);
    if (!reader.damage().isEmpty())
        found << reader.damage();
    // The findings are joined with "; " behind one prefix; with none the result is empty, which
    // callers treat as no warning.
    return found.isEmpty() ? QString() : QStringLiteral("damaged or truncated: %1").arg(found.join(QStringLiteral("; ")));
}

FileOutcome copyAudio(AudioFile& reader, AudioFile& writer, const QString& output, ConversionObserver& observer,
                      bool keepPartial, loudness::MeterThread* meter)
{
    observer.progress(0.0);
    // A source of more than 16 bits is copied as wide samples, which lossless targets keep.
    const bool wide = reader.sampleBits() > 16;
    // The input format is set before the output is opened. A wide source is declared as 24-bit,
    // since its blocks go through writeSamplesWide.
    writer.setInputFormat(reader.sampleRate(), reader.channels(), wide ? 24 : 16);
    writer.openWrite(output);
    if (writer.lastResult() < 0) {
        reader.close();
        QFile::remove(output);  // the path handed to this copy, which the writer never took
        return failed(QStringLiteral("cannot create the output: %1").arg(writer.errorString()));
    }
    // A block holds channels times rate samples, which is one second of audio: 2 x 44100 = 88200
    // samples. Frames are that sample count divided by the channels.
    const int blockFrames = reader.channels() * reader.sampleRate();
    const qint64 length = reader.length();
    qint64 position = 0;
    qint64 framesRead = 0;   // the same, not clamped to the length
    bool stopped = false;
    QString readError;   // a decoding error part-way, which ends the data
    QVector<qint16> block;
    QVector<qint32> wideBlock;
    for (;;) {
        if (wide)
            wideBlock = reader.readSamplesWide(blockFrames);
        else
            block = reader.readSamples(blockFrames);
        // A read error ends the loop without failing the file. What was already written stays, and
        // the error goes to damageOf, or to a failure below when nothing was read at all.
        if (reader.lastResult() < 0) {
            readError = reader.errorString();
            break;
        }
        const qint64 frames = (wide ? wideBlock.size() : block.size()) / reader.channels();
        // An empty block is the end of the data.
        if (frames == 0)
            break;
        if (wide)
            writer.writeSamplesWide(wideBlock.constData(), frames);
        else
            writer.writeSamples(block);
        if (writer.lastResult() < 0) {
            const QString why = writer.errorString();
            // discard rather than close, so the half-written output is dropped instead of
            // finished.
            writer.discard();
            reader.close();
            return failed(QStringLiteral("write error: %1").arg(why));
        }
        // The meter is fed 16-bit blocks, so wide samples are shifted right by 8, which keeps the
        // top 16 bits of the 24-bit range.
        if (meter && wide) {
            QVector<qint16> narrowed(wideBlock.size());
            for (qsizetype i = 0; i < wideBlock.size(); ++i)
                narrowed[i] = qint16(wideBlock[i] >> 8);
            meter->add(narrowed);
        } else if (meter) {
            meter->add(block);
        }
        // Frames count per channel; an estimated Length may be passed, so the position is clamped.
        position = qMin(position + frames, length);
        framesRead += frames;
        // With a length of 0 the fraction stays at 0 until the final 1.0.
        observer.progress(length > 0 ? double(position) / double(length) : 0.0);
        // The stop check comes after the write, so the block just read is already in the output
        // when the loop ends.
        if (observer.stopRequested()) {
            stopped = true;
            break;
        }
    }
    const int rate = reader.sampleRate();
    const qint64 promised = qMax(length, reader.promisedLength());
    // Damage is judged from framesRead rather than the clamped position, so a source that yields
    // more than its Length never counts as short.
    const QString damage = damageOf(reader, framesRead, readError);
    // A stop without keepPartial returns before the damage is reported. Its empty output is what
    // convertFile and addToReport read as removed.
    if (stopped && !keepPartial) {
        writer.discard();
        reader.close();
        return {FileOutcome::Cancelled, QString(), QString(), QString(), nullptr, QString()};
    }
    // A source whose header promises nothing and that yields nothing passes this test, and is
    // closed as an empty conversion.
    if (framesRead == 0 && (promised > 0 || !readError.isEmpty())) {
        // A damaged source of which nothing could be read: an empty output would pass for a conversion.
        writer.discard();
        reader.close();
        if (!readError.isEmpty())
            return failed(QStringLiteral("damaged or truncated: %1").arg(readError));
        return failed(QStringLiteral("nothing could be read: its header promises %1 s of audio")
                          .arg(rate > 0 ? double(promised) / rate : 0.0, 0, 'f', 1));
    }
    observer.progress(1.0);
    writer.close();  // deletes the output when it cannot be finished
    reader.close();
    // This is checked after close, since finishing the file can still fail.
    if (writer.lastResult() < 0) {
        return failed(QStringLiteral("write error: %1").arg(writer.errorString()));
    }
    // A copy stopped with keepPartial is Cancelled but keeps its path. Its damage is not reported,
    // since the data was cut short by the stop.
    FileOutcome outcome{stopped ? FileOutcome::Cancelled : FileOutcome::Converted, output, QString(), QString(), nullptr, QString()};
    if (!stopped)
        outcome.warning = damage;
    return outcome;
}

FileOutcome convertFile(const modes::FileMode& mode, const WriterSetup& setup, const QString& source,
                        const QString& fileName, OutputNamer& namer, ConversionObserver& observer,
                        bool keepPartial)
{
    // The short form names the output after fileName, measures no loudness and uses default
    // StretchOptions, which means one thread.
    return convertFile(mode, setup, source, OutputName::ofFileName(fileName), namer, observer, keepPartial, false);
}

FileOutcome convertFile(const modes::FileMode& mode, const WriterSetup& setup, const QString& source,
                        const OutputName& name, OutputNamer& namer, ConversionObserver& observer,
                        bool keepPartial, bool measureLoudness, const StretchOptions& stretches)
{
    AudioFile reader;
    AudioFile writer;
    // The writer is set up before anything is opened, so a source that cannot be opened returns
    // before any output is reserved.
    setUpWriter(writer, setup, mode.target);
    const int kept = channelsKept(mode.target);
    const auto openSource = [&] {
        reader.openRead(source, kept);
        return reader.lastResult() >= 0;
    };
    // The WMA pipeline probes the source before it shows the file in the status line.
    if (mode.target == modes::Target::Wma && !openSource())
        return failed(reader.errorString());
    observer.status((mode.target == modes::Target::Wav ? QStringLiteral("Converting File ") : QStringLiteral("Converting "))
                    + source);
    // Other targets open the source only after the status is shown; either way openSource runs
    // once.
    if (mode.target != modes::Target::Wma && !openSource())
        return failed(reader.errorString());
    QString why;
    const QString extension = modes::targetExtension(mode.target);
    // The output is written under a reserved temporary name and only takes its final name at
    // publish.
    const QString temporary = namer.reserveTemporary(name, extension, &why);
    if (temporary.isEmpty())
        return failed(why);
    std::optional<loudness::MeterThread> measuring;
    if (measureLoudness)
        measuring.emplace(reader.sampleRate(), reader.channels(), false);   // ReplayGain needs no range
    const int sourceChannels = reader.fileChannels();
    std::optional<FileOutcome> stretched;
    // Stretch encoding is tried only when no partial output must be kept and no loudness is
    // measured. An empty result from encodeInStretches falls back to copyAudio.
    if (!keepPartial && !measuring)
        stretched = encodeInStretches(reader, source, kept, setup, temporary, observer, stretches);
    FileOutcome outcome = stretched ? *stretched
                                    : copyAudio(reader, writer, temporary, observer, keepPartial, measuring ? &*measuring : nullptr);
    // The notice is given only when the source has more channels than both kept and 2. A 6-channel
    // source gets it for a target that keeps 2, but none for one that keeps 8.
    if (sourceChannels > qMax(kept, 2))
        outcome.notice = QStringLiteral("its %1 channels were mixed down to %2: %3 output keeps at most %4")
                             .arg(sourceChannels)
                             .arg(kept == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"))
                             .arg(extension.mid(1).toUpper())
                             .arg(kept);
    // finish is called whenever loudness was measured, including after a failed copy, before the
    // early return below.
    const std::shared_ptr<loudness::Meter> meter = measuring ? measuring->finish() : nullptr;
    // An empty output means the file failed, or was stopped without keepPartial; the temporary is
    // removed in case anything was left under it.
    if (outcome.output.isEmpty()) {
        QFile::remove(temporary);
        return outcome;
    }
    outcome = withSourceTags(outcome, source);
    if (outcome.status == FileOutcome::Failed)
        return outcome;
    if (meter && !writeReplayGain(temporary, replayGainFields(temporary, meter->measurement()), true, &why)) {
        QFile::remove(temporary);
        return failed(QStringLiteral("cannot write the ReplayGain tags: %1").arg(why));
    }
    outcome.loudness = meter;
    // Publishing is the last step, so every tag is in the file before it takes its final name.
    outcome.output = namer.publish(temporary, name, extension, &why);
    if (outcome.output.isEmpty()) {
        QFile::remove(temporary);
        return failed(why);
    }
    return outcome;
}

namespace {

// One file's progress as an item of the run's context.
class FileSlot : public ConversionObserver {
public:
    // The destructor ends the row, so each file's item is closed however convertFile returns.
    FileSlot(JobContext& context, int row) : m_context(context), m_row(row) {}
    ~FileSlot() override { m_context.endItem(m_row); }
    void status(const QString& text) override
    {
        // The first status begins the item and later ones only replace its text; progress goes
        // straight to itemProgress.
        if (m_begun) {
            m_context.itemText(m_row, text);
        } else {
            m_context.beginItem(m_row, text);
            m_begun = true;
        }
    }
    void progress(double fraction) override { m_context.itemProgress(m_row, fraction); }
    bool stopRequested() override { return m_context.stopRequested(); }

private:
    JobContext& m_context;
    int m_row;
    bool m_begun = false;
};

void addToReport(JobReport& report, const QString& source, const FileOutcome& outcome)
{
    // Failed goes to failures, and any other outcome with an output goes to outputs. A Cancelled
    // one is also listed in keptPartial when it kept an output, or its source in removed when it
    // did not.
    if (outcome.status == FileOutcome::Failed)
        report.failures.append({source, outcome.reason});
    else if (!outcome.output.isEmpty())
        report.outputs.append(outcome.output);
    if (outcome.status == FileOutcome::Cancelled && !outcome.output.isEmpty())
        report.keptPartial.append(outcome.output);
    else if (outcome.status == FileOutcome::Cancelled)
        report.removed.append(source);
    if (!outcome.warning.isEmpty())
        report.warnings.append({source, outcome.warning});
    // Notices are reported only for files that produced an output.
    if (!outcome.notice.isEmpty() && !outcome.output.isEmpty())
        report.notices.append({source, outcome.notice});
}

// The part of source's folder below root ("" for root itself); nullopt when source lies outside root.
std::optional<QString> folderBelow(const QString& root, const QString& source)
{
    // Both paths are made absolute first. With root "/m", source "/m/a/b/x.wav" gives "a/b",
    // "/m/x.wav" gives "." and so "", and "/n/x.wav" gives "../n" and so nullopt.
    const QString relative = QDir(QDir(root).absolutePath()).relativeFilePath(QFileInfo(source).absolutePath());
    if (relative == QLatin1String("."))
        return QString();
    // QDir returns an absolute path when no relative one exists, as for two different drives.
    if (relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") || QDir::isAbsolutePath(relative))
        return std::nullopt;
    return relative;
}

NameFields nameFieldsOf(const audioinfo::TagSet& tags)
{
    NameFields fields;
    fields.track = tags.track;
    fields.title = tags.title;
    fields.artist = tags.artist;
    fields.album = tags.album;
    fields.albumArtist = tags.albumArtist;
    fields.year = tags.year;
    fields.genre = tags.genre;
    return fields;
}

// The album's ReplayGain over the converted outputs: output -> why its tag could not be written (it
// keeps its track's tags).
QMap<QString, QString> addAlbumGain(const std::vector<std::optional<FileOutcome>>& outcomes)
{
    std::vector<MeasuredOutput> measured;
    // Only Converted outcomes with a measurement take part; failed and cancelled ones, even kept
    // partial, do not.
    for (const std::optional<FileOutcome>& outcome : outcomes)
        if (outcome && outcome->status == FileOutcome::Converted && outcome->loudness)
            measured.push_back({outcome->output, outcome->loudness});
    return writeAlbumGain(measured);
}

int workerCount(int asked, int files)
{
    const int cores = qMax(1, QThread::idealThreadCount());
    // More workers than a few per core only compete for the cores.
    return qBound(1, qMin(asked > 0 ? asked : cores, 4 * cores), qMax(1, files));
}

// The threads a file started with left files still to start (itself included) may use while others
// files are in hand: the cores (or jobs asked) shared among the files left, never more than are free.
int threadsForFile(int asked, int left, int othersInHand)
{
    const int cores = asked > 0 ? asked : qMax(1, QThread::idealThreadCount());
    // With 8 cores, 2 files left and 1 other in hand, this is min(7, 8/2 = 4) = 4 threads. With 20
    // files left, left is capped at 8, giving 8/8 = 1.
    return qMax(1, qMin(cores - othersInHand, cores / qBound(1, left, cores)));
}

} // namespace

QString commonFolder(const QVector<ListItem>& items)
{
    QStringList common;
    bool first = true;
    for (const ListItem& item : items) {
        if (!item.checked)
            continue;
        // Each checked item's folder is split on '/', and the common list is cut to the prefix it
        // shares with every one.
        const QStringList parts = QFileInfo(item.path).absolutePath().split(QLatin1Char('/'));
        if (first) {
            common = parts;
            first = false;
            continue;
        }
        int same = 0;
        while (same < common.size() && same < parts.size() && common[same] == parts[same])
            ++same;
        common = common.mid(0, same);
    }
    if (first)
        return QString();
    const QString folder = common.join(QLatin1Char('/'));
    // Absolute paths that share only the root keep just the empty first part, which joins to ""
    // and is returned as "/".
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

OutputName outputNameFor(const ConversionRequest& request, const QString& source, const QString& fileName,
                         QString* why)
{
    QString folder;
    if (!request.treeRoot.isEmpty()) {
        const std::optional<QString> below = folderBelow(request.treeRoot, source);
        // why is written only on this path, so the pointer must be valid whenever treeRoot is set.
        if (!below) {
            *why = QStringLiteral("it is not inside the folder tree %1").arg(request.treeRoot);
            return {};
        }
        folder = *below;
    }
    QString named;
    if (!request.nameTemplate.isEmpty()) {
        audioinfo::TagSet tags;
        // The template is used only when the tags can be read and the expansion is non-empty;
        // otherwise the stem of fileName names the output.
        if (audioinfo::TagFile().read(source, tags))
            named = expandNameTemplate(request.nameTemplate, nameFieldsOf(tags));
    }
    if (named.isEmpty())
        named = OutputName::ofFileName(fileName).stem;
    return OutputName::ofPath(folder, named);
}

JobReport convertFiles(const ConversionRequest& request, JobContext& context)
{
    JobReport report;
    OutputNamer namer(request.outputFolder);
    const QVector<int> checked = [&] {
        QVector<int> rows;
        for (int row = 0; row < request.items.size(); ++row)
            if (request.items[row].checked)
                rows << row;
        return rows;
    }();
    int expected = 0;
    // JobOrder is walked and every code but the run's mode is skipped, so a mode code not in it
    // converts nothing.
    for (const char* code : modes::JobOrder) {
        if (context.stopRequested())
            break;
        if (request.modeCode != QLatin1String(code))
            continue;
        const modes::FileMode& mode = *modes::fileMode(QString::fromLatin1(code));
        const WriterSetup setup = passSetup(mode, request.qualities);
        // expected accumulates over passes and is the total that the run's fraction is taken over.
        expected += int(checked.size());
        context.setTotal(expected);
        // Each worker takes the next checked row; the outcomes are reported in list order.
        std::vector<std::optional<FileOutcome>> outcomes(checked.size());
        std::atomic<int> next{0};
        std::atomic<int> inHand{0};
        auto work = [&] {
            // next++ hands each index out once across threads. A stop keeps a worker from taking
            // another file, while the file in hand sees the stop through its FileSlot.
            for (int i = next++; i < checked.size() && !context.stopRequested(); i = next++) {
                // The old value of inHand is the number of other files being converted right now.
                const int othersInHand = inHand++;
                const StretchOptions stretches{threadsForFile(request.jobs, int(checked.size()) - i, othersInHand),
                                               request.stretchFrames};
                const ListItem& item = request.items[checked[i]];
                const QString fileName = item.fileName.isEmpty() ? QFileInfo(item.path).fileName() : item.fileName;
                FileSlot slot(context, checked[i]);
                QString why;
                const OutputName name = outputNameFor(request, item.path, fileName, &why);
                // An empty stem means outputNameFor refused the source, with why set.
                if (name.stem.isEmpty())
                    outcomes[i] = failed(why);
                else
                    outcomes[i] = convertFile(mode, setup, item.path, name, namer, slot, request.keepPartial,
                                              request.replayGain != ReplayGainMode::Off, stretches);
                --inHand;
            }
        };
        runOnThreads(workerCount(request.jobs, int(checked.size())), work);
        // Album gain is written over all converted outputs of the pass once every worker is done.
        // A file whose album tag fails is listed under both outputs and failures.
        const QMap<QString, QString> albumFailures =
            request.replayGain == ReplayGainMode::Album ? addAlbumGain(outcomes) : QMap<QString, QString>();
        for (size_t i = 0; i < outcomes.size(); ++i) {
            if (!outcomes[i])
                continue;
            addToReport(report, request.items[checked[i]].path, *outcomes[i]);
            if (albumFailures.contains(outcomes[i]->output))
                report.failures.append({request.items[checked[i]].path, albumFailures.value(outcomes[i]->output)});
        }
    }
    // This is read at the end, so a stop that comes after the last file has ended also marks the
    // run cancelled.
    report.cancelled = context.stopRequested();
    return report;
}

QString failureMessage(const JobReport& report)
{
    QString text;
    // The sections come in a fixed order, and each appears only when its list is non-empty;
    // outputs and keptPartial are not listed.
    if (!report.failures.isEmpty()) {
        text = report.failures.size() == 1 ? QStringLiteral("1 file could not be converted:\n")
                                           : QStringLiteral("%1 files could not be converted:\n")
                                                 .arg(report.failures.size());
        for (const FileFailure& f : report.failures)
            text += QStringLiteral("%1: %2\n").arg(f.source, f.reason);
    }
    if (!report.warnings.isEmpty()) {
        text += QStringLiteral("Converted as far as it could be read:\n");
        for (const FileFailure& f : report.warnings)
            text += QStringLiteral("%1: %2\n").arg(f.source, f.reason);
    }
    if (!report.notices.isEmpty()) {
        text += QStringLiteral("Converted with a change:\n");
        for (const FileFailure& f : report.notices)
            text += QStringLiteral("%1: %2\n").arg(f.source, f.reason);
    }
    if (!report.removed.isEmpty()) {
        text += QStringLiteral("Stopped; the unfinished output of these was removed:\n");
        for (const QString& source : report.removed)
            text += source + QLatin1Char('\n');
    }
    return text;
}

} // namespace tonvera::convert
