// tonvera-cli play --image/--drive: one track of a disc, through the CD player's engine.
#include "cd/CdPlayer.h"
#include "cli/CliCommand.h"
#include "cli/TerminalText.h"

#include <QFileInfo>
#include <QTimer>
#include <QString>

#include <cstdio>
#include <functional>

namespace tonvera::cli {

using ShowTime = std::function<void(qint64)>;
using EndWith = std::function<void(int)>;
// Shared with the file player. It runs the event loop until an end code arrives or Ctrl+C is seen,
// then calls stop and prints the outcome.
int runPlayback(const std::function<void(const ShowTime&, const EndWith&)>& hookUp, const std::function<void()>& stop,
                const QString& totalText, const std::function<qint64()>& startLatency);

int playCdTrack(const QString& image, int drive, int track)
{
    // Every message names the source: the image path as given, or "drive N" when no image was
    // named.
    const QString what = terminalSafe(image.isEmpty() ? QStringLiteral("drive %1").arg(drive) : image);
    // Checked before the disc is opened, so a machine with no output device fails without touching
    // the drive.
    if (audiooutput::AudioOutput::deviceCount() <= 0) {
        std::fprintf(stderr, "tonvera-cli play: %s: no usable sound output device\n", qPrintable(what));
        return ExitSomeFailed;
    }
    cd::CdPlayer player;
    // An image is opened through a DriveInfo built from its absolute path and file name. Without
    // one, the drive number is used.
    const bool opened = image.isEmpty() ? player.open(drive)
                                        : player.open(cdrom::DriveInfo{QFileInfo(image).absoluteFilePath(),
                                                                       QFileInfo(image).fileName(), true});
    // Set before playTrack, so it already applies to the track that call starts.
    player.setStopAtTrackEnd(true);
    // A failed open and a refused track share one message, which comes from the player's
    // errorString.
    if (!opened || !player.playTrack(track)) {
        std::fprintf(stderr, "tonvera-cli play: %s: %s\n", qPrintable(what), qPrintable(terminalSafe(player.errorString())));
        return ExitSomeFailed;
    }
    // The empty total leaves the line with the elapsed time alone. Once the loop has ended, stop
    // closes the player.
    return runPlayback(
        [&](const ShowTime& showTime, const EndWith& end) {
            // The CD player has no notifications of its own position: the display asks, as the window's does.
            auto* ticker = new QTimer(&player);
            // The position is minutes, seconds and CD frames (75 per second). For example, 2:03:15
            // gives (2*60+3)*1000 + 15*1000/75 = 123200 ms. When there is no position, nothing is
            // shown for that tick.
            QObject::connect(ticker, &QTimer::timeout, &player, [&player, showTime] {
                if (const std::optional<cd::DiscPosition> p = player.position())
                    showTime((qint64(p->minutes) * 60 + p->seconds) * 1000 + p->frames * 1000 / 75);
            });
            // The timer is polled every 100 ms. It is a child of player, so it is deleted with it.
            ticker->start(100);
            QObject::connect(&player, &cd::CdPlayer::finished, &player, [end] { end(ExitOk); });
            // The leading newline ends the time line that was being redrawn, so the error starts
            // on its own line.
            QObject::connect(&player, &cd::CdPlayer::failed, &player, [what, end](const QString& why) {
                std::fprintf(stderr, "\ntonvera-cli play: %s: %s\n", qPrintable(what), qPrintable(terminalSafe(why)));
                end(ExitSomeFailed);
            });
        },
        [&] { player.close(); }, QString(), [&] { return player.startLatencyMs(); });
}

} // namespace tonvera::cli
