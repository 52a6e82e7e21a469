// tonvera-cli play: plays a file, or a track of a drive or disc image, to its end through the default
// sound output, with the elapsed time on one line that is redrawn in place.
#include "cli/CliCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "tools/player/Player.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

namespace tonvera::cli {

// The CD half lives in PlayCdCommand.cpp.
int playCdTrack(const QString& image, int drive, int track);

// Runs the event loop until playback ends, Ctrl+C arrives or an error is reported, showing the elapsed
// time. hookUp connects the player's notifications to the two callbacks (time shown in milliseconds;
// the end with an exit code). stop() is called once the loop has ended.
using ShowTime = std::function<void(qint64)>;
using EndWith = std::function<void(int)>;
// Defined at the end of this file, outside the unnamed namespace, so that the CD half can link to
// it.
int runPlayback(const std::function<void(const ShowTime&, const EndWith&)>& hookUp, const std::function<void()>& stop,
                const QString& totalText, const std::function<qint64()>& startLatency);

namespace {

// The upper bound for --from that runPlay accepts. Larger values are refused before they are
// multiplied by a sample rate.
constexpr double MaxFromSeconds = 1e9;

// Prints the reason and both command forms, and returns ExitUsage so that the caller can return it
// directly.
int usage(const QString& why)
{
    std::fprintf(stderr, "tonvera-cli play: %s\n"
                         "usage: tonvera-cli play FILE [--from SECONDS]\n"
                         "       tonvera-cli play (--image X.cue | --drive N) --track N\n",
                 qPrintable(why));
    return ExitUsage;
}

// "7" gives 7, while "3x" or "" gives nullopt. Range checks are left to the caller.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Runs the file half: a device check, then opening and optionally seeking, and then the shared
// loop with the player's signals wired to it.
int playFile(const QString& path, double fromSeconds)
{
    player::Player player;
    if (player::Player::deviceCount() <= 0) {
        std::fprintf(stderr, "tonvera-cli play: %s: no usable sound output device\n", qPrintable(terminalSafe(path)));
        return ExitSomeFailed;
    }
    // Opened once to learn the rate; the start frame is then a plain conversion.
    if (!player.play(path)) {
        std::fprintf(stderr, "tonvera-cli play: %s: %s\n", qPrintable(terminalSafe(path)),
                     qPrintable(terminalSafe(player.errorString())));
        return ExitSomeFailed;
    }
    // A --from of 0 means no seek. For example, 90.5 s at 44100 Hz seeks to frame 3991050.
    if (fromSeconds > 0)
        player.seekToFrame(qint64(fromSeconds * player.sampleRate()));
    // The total is worked out once, from the length that is known after play has opened the file.
    const QString total = player::Player::timeText(player.timeForFrames(player.lengthFrames()));
    return runPlayback(
        [&](const ShowTime& showTime, const EndWith& end) {
            // Only the second argument, the position in milliseconds, is passed on to the display.
            QObject::connect(&player, &player::Player::positionChanged, &player,
                             [showTime](qint64, qint64 ms) { showTime(ms); });
            QObject::connect(&player, &player::Player::finished, &player, [end] { end(ExitOk); });
            // One handler serves both error signals. It ignores their int argument and reads the
            // text from errorString instead.
            const auto failed = [&player, path, end](int) {
                std::fprintf(stderr, "\ntonvera-cli play: %s: %s\n", qPrintable(terminalSafe(path)),
                             qPrintable(terminalSafe(player.errorString())));
                end(ExitSomeFailed);
            };
            QObject::connect(&player, &player::Player::playerError, &player, failed);
            QObject::connect(&player, &player::Player::fileError, &player, failed);
        },
        [&] { player.stop(); }, total, [&] { return player.startLatencyMs(); });
}

// Parses the arguments and chooses the CD half or the file half. Each rule returns usage on its
// first breach.
int runPlay(const QStringList& args)
{
    QString file, image;
    std::optional<int> drive, track;
    double fromSeconds = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--from" || a == "--image" || a == "--drive" || a == "--track") {
            if (!hasValue)
                return usage(a + " needs a value");
            // The value is consumed here, so the loop's ++i moves past it to the next option.
            const QString value = args[++i];
            if (a == "--from") {
                bool ok = false;
                fromSeconds = value.toDouble(&ok);
                // NaN, infinities and times no file reaches would wrap around when made frames.
                if (!ok || !std::isfinite(fromSeconds) || fromSeconds < 0 || fromSeconds > MaxFromSeconds)
                    return usage("--from takes seconds (0 to 1000000000)");
            } else if (a == "--image") {
                image = value;
            } else {
                // Drive numbers start at 0 and track numbers at 1. For example, "--track 0" is
                // refused and "--drive 0" is accepted.
                const int least = a == "--drive" ? 0 : 1;
                const std::optional<int> n = wholeNumber(value);
                if (!n || *n < least)
                    return usage(a + QStringLiteral(" takes a whole number from %1").arg(least));
                (a == "--drive" ? drive : track) = n;
            }
        } else if (a.startsWith("--")) {
            return usage("unknown option " + a);
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return usage("one file at a time");
        }
    }
    // Any of the three CD options selects the CD form, even --track on its own.
    const bool cd = !image.isEmpty() || drive || track;
    if (cd) {
        // Because only fromSeconds > 0 counts, "--from 0" alongside a CD option is not refused.
        if (!file.isEmpty() || fromSeconds > 0)
            return usage("a file and a CD track cannot be played together");
        // True when both --image and --drive are given, or neither. For example, only an image
        // gives false == true, which is accepted.
        if (image.isEmpty() == !drive.has_value())
            return usage("name either --image or --drive");
        if (!track)
            return usage("--track is needed with --image or --drive");
        // With an image, the drive passed is -1. playCdTrack opens the image whenever its path is
        // non-empty.
        return playCdTrack(image, drive.value_or(-1), *track);
    }
    if (file.isEmpty())
        return usage("no file named");
    return playFile(file, fromSeconds);
}

const CliRegistration reg{"play", "play FILE [--from SECONDS] | play (--image X.cue | --drive N) --track N",
                          "play to the end through the sound output", &runPlay};

} // namespace

// The time line goes to standard error and the closing summary to standard output, so piping
// stdout keeps only the summary.
int runPlayback(const std::function<void(const ShowTime&, const EndWith&)>& hookUp, const std::function<void()>& stop,
                const QString& totalText, const std::function<qint64()>& startLatency)
{
    // The time is redrawn in place only on a terminal. Otherwise the carriage returns would pile
    // up in a log.
    const bool tty = isatty(STDERR_FILENO) == 1;
    // -1 means no time was ever reported, and the summary then shows 0.
    qint64 lastShown = -1;
    const auto line = [&](qint64 ms) {
        return player::Player::timeText(ms) + (totalText.isEmpty() ? QString() : " / " + totalText);
    };
    std::optional<int> result;
    hookUp(
        [&](qint64 ms) {
            lastShown = ms;
            if (tty) {
                std::fprintf(stderr, "\r%s ", qPrintable(line(ms)));
                std::fflush(stderr);
            }
        },
        [&](int code) {
            // Only the first end code is kept. A later error or finish cannot change the result
            // once it is set.
            if (!result)
                result = code;
        });
    // The loop is left from here, which happens only after a result exists. Ctrl+C turns into
    // ExitSomeFailed unless an end code came first.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (interrupted() && !result)
            result = ExitSomeFailed;
        if (result)
            QCoreApplication::exit(0);
    });
    poll.start(20);
    QCoreApplication::exec();
    // stop runs after the loop, so the player is stopped outside any of its own signal handlers.
    stop();
    // Ends the line that was redrawn with \r, so the summary starts on a fresh line.
    if (tty)
        std::fputc('\n', stderr);
    // The result is always set here, because the poll only leaves the loop after setting it.
    // "stopped at" is printed only for Ctrl+C. Errors have already printed their own message.
    if (*result == ExitOk)
        std::printf("played %s\n", qPrintable(line(lastShown < 0 ? 0 : lastShown)));
    else if (interrupted())
        std::printf("stopped at %s\n", qPrintable(line(lastShown < 0 ? 0 : lastShown)));
    // When TONVERA_PLAY_STATS is set, the player's measured start latency is printed as well.
    if (qEnvironmentVariableIsSet("TONVERA_PLAY_STATS"))
        std::printf("start latency: %lld ms\n", static_cast<long long>(startLatency()));
    std::fflush(stdout);
    return *result;
}

} // namespace tonvera::cli
