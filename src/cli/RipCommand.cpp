// tonvera-cli rip: extracts tracks of a drive or a disc image to WAV, MP3, FLAC, Opus or M4A through the
// same procedures as the window, with the same file names.
#include "cd/CdConvert.h"
#include "cd/FaultGuard.h"
#include "cd/RipLog.h"
#include "cli/CliCommand.h"
#include "cli/DiscArgument.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "components/cdrom/Drive.h"
#include "components/net/HttpGet.h"
#include "metadata/DiscLookup.h"
#include "settings/OutputFolder.h"
#include "settings/ServiceOverrides.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

namespace tonvera::cli {
namespace {

// The run's context on the terminal: a bar for the track being read ("Track 2.wav [###...] 42 %"),
// drawn from whichever worker reported last; Ctrl+C, SIGTERM and SIGHUP stop the run as Cancel does.
class TerminalRip : public JobContext {
public:
    // Passes the base class a callback that redraws the bar from the latest progress.
    TerminalRip() : JobContext(CancelToken(), [this] { draw(); }) {}
    // Ctrl+C, SIGTERM and SIGHUP all reach the run through this check.
    bool stopRequested() override { return interrupted(); }
    // Closes the last bar once the run has returned. It locks because draw may be called from
    // workers.
    void finish()
    {
        QMutexLocker lock(&m_drawLock);
        if (m_bar)
            m_bar->finish();
    }

private:
    // Takes the pending progress and draws the last item reported. When that item's index differs
    // from the current row, the old bar is finished and a new one is opened under the track's file
    // name.
    void draw()
    {
        const JobProgress progress = take();
        if (progress.items.isEmpty())
            return;
        const JobItem& track = progress.items.last();
        QMutexLocker lock(&m_drawLock);
        if (track.index != m_row || !m_bar) {
            if (m_bar)
                m_bar->finish();
            m_row = track.index;
            m_bar = std::make_unique<TerminalProgress>(QFileInfo(track.text).fileName());
        }
        m_bar->progress(track.fraction);
    }
    // Serialises draw and finish. Progress can arrive from several workers at once.
    QMutex m_drawLock;
    std::unique_ptr<TerminalProgress> m_bar;
    // The index of the track whose bar is open. -1 means none is open yet.
    int m_row = -1;
};

// Cancel's question, asked on the terminal once the run has returned; no answer keeps the file.
bool deleteUnfinished(const QString& path)
{
    // Without a terminal on standard input nobody can answer, so the file is kept.
    if (isatty(STDIN_FILENO) != 1)
        return false;
    std::fprintf(stderr, "Do you want to delete the extracted file? %s [y/N] ", qPrintable(terminalSafe(path)));
    char answer[16] = {};
    // Only the first character counts. An empty line, end of input or anything but y or Y keeps
    // the file.
    return std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y');
}

// "1,3-5" as track numbers from 1; nullopt when the text is not such a list.
std::optional<std::vector<int>> parseTracks(const QString& text)
{
    // For example, "1,3-5" gives {1,3,4,5}. "5-3", "0", "100" and "1-2-3" are all refused.
    // Duplicates such as "1,1" are kept as they are.
    std::vector<int> tracks;
    for (const QString& part : text.split(',')) {
        const QStringList ends = part.split('-');
        bool okFirst = false, okLast = false;
        const int first = ends.value(0).toInt(&okFirst);
        // A single number sets okLast from okFirst and makes last equal first, so "4" is read as
        // 4-4.
        const int last = ends.size() == 2 ? ends[1].toInt(&okLast) : (okLast = okFirst, first);
        if (ends.size() > 2 || !okFirst || !okLast || first < 1 || last < first || last > 99)
            return std::nullopt;
        for (int t = first; t <= last; ++t)
            tracks.push_back(t);
    }
    return tracks;
}

int usage(const QString& why)
{
    std::fprintf(stderr, "tonvera-cli rip: %s\n", qPrintable(why));
    return ExitUsage;
}

// Builds a CdRipRequest from the defaults, the environment and the options. It then reads the
// disc's track list, looks the disc up, runs the rip, and turns the report into lines and an exit
// code.
int runRip(const QStringList& args)
{
    int drive = 0;
    QString image;
    std::optional<std::vector<int>> tracks;
    bool mp3 = true;
    modes::Target format = modes::Target::Wav;
    settings::TargetQualities qualities;
    settings::EncoderValues encoder = settings::EncoderValues::startValues();
    QString out = settings::defaultOutFolder();
    QString nameTemplate = convert::defaultNameTemplate();
    convert::ReplayGainMode replayGain = convert::ReplayGainMode::Off;
    bool driveGiven = false;
    cd::ReadSettings read = cd::readSettingsOf(settings::ReadOptions());
    cd::AccurateRipSource accurateRip;
    // The AccurateRip and CTDB addresses and the look-up settings start from overrides in the
    // environment. Options below can replace them.
    const settings::ServiceOverrides services = settings::ServiceOverrides::fromEnvironment(QProcessEnvironment::systemEnvironment());
    accurateRip.address = settings::ServiceOverrides::orDefault(services.accurateRip, cd::DefaultAccurateRipAddress);
    cd::CtdbSource ctdb;
    ctdb.address = settings::ServiceOverrides::orDefault(services.ctdb, cd::DefaultCtdbAddress);
    bool cue = false;
    bool lookUp = true;
    bool hiddenTrack = true;   // audio before track 1 ripped as track 0 when it is not silence
    bool repair = false;       // tracks that differ from CTDB mended from its parity
    QString releaseId;
    metadata::LookupSettings lookupSettings = metadata::LookupSettings::fromOptions(services.appliedTo({}));
    // The four flags without a value are handled first. Every other word takes the next argument
    // as its value, so an unknown word at the end is reported as needing a value.
    for (int i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        if (option == "--cue") {
            cue = true;
            continue;
        }
        if (option == "--no-lookup") {
            lookUp = false;
            continue;
        }
        if (option == "--no-htoa") {
            hiddenTrack = false;
            continue;
        }
        if (option == "--repair") {
            repair = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage(QStringLiteral("'%1' needs a value").arg(option));
        const QString value = args[++i];
        if (option == "--drive") {
            bool ok = false;
            drive = value.toInt(&ok);
            driveGiven = true;
            // driveGiven is set even for a bad number, but the run ends here in that case.
            if (!ok || drive < 0)
                return usage(QStringLiteral("'%1' is not a drive number").arg(value));
        } else if (option == "--image") {
            image = value;
        } else if (option == "--tracks") {
            if (!(tracks = parseTracks(value)))
                return usage(QStringLiteral("'%1' is not a track list such as 1,3-5").arg(value));
        } else if (option == "--format") {
            // The format is found as the mode named "CDTO" plus its upper case, so "flac" looks up
            // "CDTOFLAC". The lower-case test refuses "FLAC".
            const modes::CdMode* mode = modes::cdMode(QStringLiteral("CDTO") + value.toUpper());
            if (!mode || value != value.toLower())
                return usage(QStringLiteral("the format is wav, mp3, flac, opus or m4a, not '%1'").arg(value));
            mp3 = mode->target == modes::Target::Mp3;
            format = mode->target;
        } else if (option == "--m4a") {
            if (value != "aac" && value != "alac")
                return usage(QStringLiteral("--m4a takes aac or alac, not '%1'").arg(value));
            qualities.m4aLossless = value == "alac";
        } else if (option == "--flac-level" || option == "--opus-bitrate" || option == "--aac-bitrate") {
            bool ok = false;
            const int number = value.toInt(&ok);
            const bool flac = option == "--flac-level", opus = option == "--opus-bitrate";
            // The ranges are: FLAC level 0 to 8, Opus 6 to 256 and AAC 32 to 320 kbit/s.
            const int low = flac ? 0 : opus ? 6 : 32, high = flac ? 8 : opus ? 256 : 320;
            if (!ok || number < low || number > high)
                return usage(QStringLiteral("%1 takes %2 to %3, not '%4'").arg(option).arg(low).arg(high).arg(value));
            (flac ? qualities.flacLevel : opus ? qualities.opusBitRate : qualities.aacBitRate) = number;
        } else if (option == "--mp3-vbr") {
            bool ok = false;
            const int quality = value.toInt(&ok);
            if (!ok || quality < 0 || quality > 9)
                return usage(QStringLiteral("--mp3-vbr takes 0 to 9, not '%1'").arg(value));
            qualities.mp3Vbr = quality;
        } else if (option == "--bitrate") {
            encoder.bitrateText = value;
            // Stored first, then checked against the listed bit rates.
            if (!encoder.hasListedBitrate())
                return usage(QStringLiteral("the bit rate is one of %1 kbit/s, not '%2'")
                                 .arg(settings::bitrateEntries().join(QStringLiteral(", ")), value));
        } else if (option == "--quality") {
            const QStringList& entries = settings::qualityEntries();
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const QString& name) {
                return name.compare(value, Qt::CaseInsensitive) == 0;
            });
            // Matched without regard to case. The quality is stored as its index in
            // qualityEntries.
            encoder.qualityIndex = entry == entries.end() ? -1 : int(entry - entries.begin());
            if (encoder.qualityIndex < 0)
                return usage(QStringLiteral("unknown quality '%1'").arg(value));
        } else if (option == "--out") {
            out = value;
        } else if (option == "--mode") {
            if (!cd::parseReadMode(value, &read.mode))
                return usage(QStringLiteral("the read mode is burst or secure, not '%1'").arg(value));
        } else if (option == "--offset") {
            bool ok = false;
            read.offsetSamples = value.toInt(&ok);
            // Accepts values from -MaxReadOffset to MaxReadOffset, both included.
            if (!ok || std::abs(read.offsetSamples) > cd::MaxReadOffset)
                return usage(QStringLiteral("the offset is a number of samples from -%1 to %1, not '%2'")
                                 .arg(cd::MaxReadOffset).arg(value));
        } else if (option == "--accuraterip-file") {
            accurateRip.responseFile = value;
        } else if (option == "--accuraterip-address") {
            accurateRip.address = value;
        } else if (option == "--ctdb-address") {
            if (!net::isWebAddress(QUrl(value)))
                return usage(QStringLiteral("'%1' is not an http or https address").arg(value));
            ctdb.address = value;
        } else if (option == "--release") {
            if (!metadata::isMbid(value))
                return usage(QStringLiteral("'%1' is not a MusicBrainz release ID").arg(value));
            releaseId = value;
        } else if (option == "--musicbrainz" || option == "--coverart") {
            const QUrl url(value);
            if (!net::isWebAddress(url))
                return usage(QStringLiteral("'%1' is not an http or https address").arg(value));
            (option == "--musicbrainz" ? lookupSettings.musicBrainz : lookupSettings.coverArt) = url;
        } else if (option == "--name") {
            nameTemplate = value;
        } else if (option == "--replaygain") {
            const std::optional<convert::ReplayGainMode> mode = convert::replayGainModeOf(value);
            if (!mode)
                return usage(QStringLiteral("--replaygain takes track or album, not '%1'").arg(value));
            replayGain = *mode;
        } else {
            return usage(QStringLiteral("unknown option '%1'").arg(option));
        }
    }
    if (driveGiven && !image.isEmpty())
        return usage(QStringLiteral("give --drive or --image, not both"));
    // A negative drive from driveOfImage ends the run with ExitSomeFailed. No message is printed
    // here.
    if (!image.isEmpty() && (drive = driveOfImage(image, "rip")) < 0)
        return ExitSomeFailed;

    // A failure here only produces a warning, and the rip goes on.
    if (const Result<> guarded = cd::installFaultHandlers(true); !guarded)
        std::fprintf(stderr, "warning: faults will not be named: %s\n", qPrintable(guarded.why()));
    cdrom::Drive disc;
    // An empty list means nothing readable was found. The drive's errorString chooses between the
    // two messages.
    std::vector<cd::TrackRow> rows = cd::refillTrackList(disc, drive);
    if (rows.empty()) {
        if (disc.errorString().isEmpty())
            std::fprintf(stderr, "tonvera-cli rip: drive %d holds no disc that can be read\n", drive);
        else
            std::fprintf(stderr, "tonvera-cli rip: %s\n", qPrintable(terminalSafe(disc.errorString())));
        return ExitSomeFailed;
    }
    // Requested tracks beyond the disc do not stop the rip, but they turn the exit code into
    // ExitSomeFailed.
    int missing = 0;
    for (int t : tracks.value_or(std::vector<int>{})) {
        if (t <= int(rows.size())) {
            // Tracks count from 1, which parseTracks guarantees, so track t is row t - 1.
            rows[size_t(t - 1)].checked = true;
        } else {
            std::fprintf(stderr, "tonvera-cli rip: the disc has no track %d\n", t);
            ++missing;
        }
    }
    // Without --tracks, every row is ripped. With --tracks that all fall beyond the disc, none is
    // ripped.
    if (!tracks)
        for (cd::TrackRow& row : rows)
            row.checked = true;
    cd::CdRipRequest request;
    request.drive = disc.info();
    request.rows = std::move(rows);
    request.mp3 = mp3;
    request.format = format;
    request.qualities = qualities;
    request.encoder = encoder;
    request.outputFolder = out;
    request.read = read;
    request.writeLog = true;
    request.writeCue = cue;
    request.ripHiddenTrack = hiddenTrack;
    request.lookUpAccurateRip = true;
    request.accurateRip = accurateRip;
    request.lookUpCtdb = true;
    request.ctdb = ctdb;
    request.repairWithCtdb = repair;
    // Only the first release found is used. The others are listed with the --release value that
    // would choose each of them.
    if (lookUp) {
        // What MusicBrainz knows of the disc names and tags the tracks; without an answer the rip goes on
        // with what the disc says.
        const metadata::DiscLookup found = metadata::lookUpDisc(cd::discTocOf(disc.tracks()), lookupSettings, releaseId);
        if (found.releases.isEmpty()) {
            std::printf("Disc look-up: %s; the disc's own names stay\n", qPrintable(terminalSafe(found.message)));
        } else {
            request.release = found.releases.first();
            request.coverArt = lookupSettings;
            std::printf("Release (%s): %s\n", qPrintable(found.source), qPrintable(terminalSafe(request.release->summary())));
            for (qsizetype k = 1; k < found.releases.size(); ++k)
                std::printf("  also: %s, --release %s\n", qPrintable(terminalSafe(found.releases[k].summary())),
                            qPrintable(terminalSafe(found.releases[k].id)));
        }
    }
    request.nameTemplate = nameTemplate;
    request.replayGain = replayGain;
    disc.close();   // the run opens the drive for itself
    TerminalRip terminal;
    // Returns only once the run has ended, with a report for each track. The terminal context
    // supplies progress and cancellation.
    cd::CdRunReport report = cd::startCdConvert(request, terminal);
    terminal.finish();
    // Indexed by int(track.result), so the order of these words must follow RipResult's
    // enumerators.
    static const char* const words[] = {"extracted", "stopped", "failed", "not ripped, the rip was stopped before it"};
    bool suspect = false;
    for (const cd::TrackReport& track : report.tracks) {
        if (track.shownPath.isEmpty())
            continue;   // refused before it began: its message says why
        // Any one suspect track makes the exit ExitSuspect, unless a failure takes precedence
        // below.
        suspect = suspect || cd::trackSuspect(track);
        const QString shown = terminalSafe(track.shownPath);
        if (track.result == cd::RipResult::Complete)
            std::printf("%s: %s, %s\n", qPrintable(shown), words[int(track.result)], qPrintable(cd::trackVerdict(track)));
        else
            std::printf("%s: %s\n", qPrintable(shown), words[int(track.result)]);
        // A different output path is explained by the result: a stopped track was saved as far as
        // it was read, and otherwise the first name was taken.
        if (!track.output.isEmpty() && track.output != track.shownPath)
            std::printf("%s: saved as %s, %s\n", qPrintable(shown), qPrintable(terminalSafe(track.output)),
                        track.result == cd::RipResult::Stopped ? "as far as it was read" : "the first name was taken");
    }
    if (report.hiddenTrack.status == cd::HiddenTrack::Silent || report.hiddenTrack.status == cd::HiddenTrack::Unreadable)
        std::printf("Hidden track one audio: %s\n", qPrintable(cd::hiddenTrackText(report.hiddenTrack)));
    if (report.accurateRip.outcome == cd::AccurateRipLookup::Unavailable && !report.accurateRip.why.isEmpty())
        std::printf("AccurateRip: not checked, %s\n", qPrintable(terminalSafe(report.accurateRip.why)));
    if (report.ctdb.outcome == cd::CtdbLookup::Unavailable && !report.ctdb.why.isEmpty())
        std::printf("CTDB: not checked, %s\n", qPrintable(terminalSafe(report.ctdb.why)));
    if (!report.ctdbRepairNote.isEmpty())
        std::printf("CTDB repair: %s\n", qPrintable(terminalSafe(report.ctdbRepairNote)));
    if (!report.tracks.isEmpty())
        std::printf("Summary: %s\n", qPrintable(terminalSafe(cd::ripSummaryText(report))));
    if (!report.cuePath.isEmpty())
        std::printf("Cue sheet: %s\n", qPrintable(terminalSafe(report.cuePath)));
    if (!report.logPath.isEmpty())
        std::printf("Log: %s\n", qPrintable(terminalSafe(report.logPath)));
    std::fflush(stdout);
    // Standard output is flushed first, so the messages on standard error follow the summary
    // lines.
    for (const cd::RipMessage& message : report.messages)
        std::fprintf(stderr, "%s%s\n", message.kind == cd::MessageKind::Critical ? "Critical error... " : "tonvera-cli: ",
                     qPrintable(terminalSafe(message.text)));
    // Deleting the partial file needs a "y" on a terminal. Otherwise it stays.
    if (!report.unfinished.isEmpty() && deleteUnfinished(report.unfinished))
        QFile::remove(report.unfinished);
    // Failures, a stop and missing tracks outrank suspect tracks when the exit code is chosen.
    if (report.failed != 0 || report.stopped || missing != 0)
        return ExitSomeFailed;
    return suspect ? ExitSuspect : ExitOk;
}

const CliRegistration registration{
    "rip", "rip [--drive N | --image FILE.cue] [--tracks 1,3-5] [--format wav|mp3|flac|opus|m4a] [--bitrate K | --mp3-vbr N] "
           "[--quality NAME] [--m4a aac|alac] [--flac-level N] [--opus-bitrate K] [--aac-bitrate K] [--out DIR] "
           "[--mode burst|secure] [--offset SAMPLES] [--accuraterip-file FILE | --accuraterip-address URL] [--ctdb-address URL] "
           "[--repair] [--cue] [--no-htoa] "
           "[--name TEMPLATE] [--replaygain track|album] [--no-lookup | --release MBID] [--musicbrainz URL] "
           "[--coverart URL]",
    "extract CD tracks to WAV, MP3, FLAC, Opus or M4A files, with checksums and a log; audio hidden before track 1 "
    "is ripped as track 0 with track 1 unless --no-htoa; each track is checked against AccurateRip and the CUETools "
    "database (CTDB); exit 3 when a track is damaged, or a database that knows the disc holds it otherwise and "
    "neither vouches for it; --repair mends tracks that differ from CTDB with its parity (WAV, FLAC, ALAC), keeping "
    "each damaged file beside as NAME.damaged.EXT",
    &runRip};

// verify-log FILE: whether a rip log is as it was written. Its checksum line is unkeyed: it catches
// accidental and naive edits, not a log written again with a new line.
int runVerifyLog(const QStringList& args)
{
    // Takes exactly one argument. Errors use the same usage text as rip.
    if (args.size() != 1)
        return usage(QStringLiteral("verify-log takes one log file"));
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tonvera-cli verify-log: %s: %s\n", qPrintable(terminalSafe(args[0])),
                     qPrintable(terminalSafe(file.errorString())));
        return ExitSomeFailed;
    }
    // At most 64 << 20 bytes (64 MiB) are read, and only they are checked.
    switch (cd::checkRipLog(file.read(64 << 20))) {
    case cd::LogCheck::Intact:
        std::printf("%s: intact: its checksum line matches its text\n"
                    "This is an integrity check, not a proof of origin: anyone who edits a log can write its checksum line\n"
                    "again. `tonvera-cli verify` checks the audio itself against AccurateRip.\n",
                    qPrintable(terminalSafe(args[0])));
        return ExitOk;
    case cd::LogCheck::Edited:
        std::printf("%s: EDITED: its checksum does not match its text\n", qPrintable(terminalSafe(args[0])));
        return ExitSuspect;
    // Falls through to the message below and ExitSomeFailed.
    case cd::LogCheck::NoChecksum:
        break;
    }
    std::fprintf(stderr, "tonvera-cli verify-log: %s has no checksum line: it is not a rip log\n",
                 qPrintable(terminalSafe(args[0])));
    return ExitSomeFailed;
}

const CliRegistration verifyLogRegistration{"verify-log", "verify-log FILE",
                                            "check a rip log's checksum line against its text: an integrity check "
                                            "that catches accidental and naive edits, not a proof of who wrote the log",
                                            &runVerifyLog};

} // namespace
} // namespace tonvera::cli
