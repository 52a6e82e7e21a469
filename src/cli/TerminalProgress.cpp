/*
 * Draws a single progress bar on stderr and keeps the flag that termination signals set. The
 * handler only sets that flag, and stopRequested polls it. TerminalRun shares one bar among worker
 * threads, locking each redraw and each printed line so they never interleave.
 */
#include "cli/TerminalProgress.h"

#include "cli/TerminalText.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace tonvera::cli {

namespace {
std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    // The first signal only sets the flag; exchange returns true on a second one, which ends the
    // process at once with status 130.
    if (g_interrupted.exchange(true))
        _exit(130);
}
} // namespace

void installInterruptHandler()
{
    // Ctrl+C, a termination request and a closed terminal all stop the run as Cancel does.
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signo, onInterrupt);
}
bool interrupted() { return g_interrupted.load(); }

TerminalProgress::TerminalProgress(QString label)
    : m_label(terminalSafe(label)), m_tty(isatty(STDERR_FILENO) == 1)
{
}

void TerminalProgress::progress(double fraction)
{
    // Example: 0.427 gives 42 %, with 42*30/100 = 12 of 30 cells filled. Repeating the last
    // percent writes nothing.
    const int percent = qBound(0, int(fraction * 100.0), 100);
    if (!m_tty || percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    constexpr int width = 30;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d %%", qPrintable(m_label), QByteArray(filled, '#').constData(),
                 QByteArray(width - filled, '.').constData(), percent);
    std::fflush(stderr);
}

void TerminalProgress::clearLine()
{
    if (m_tty && m_lastPercent >= 0)
        std::fputs("\r\033[K", stderr);
    // After the line is erased, -1 makes the next progress call redraw even at the same percent.
    m_lastPercent = -1;
}

void TerminalProgress::finish()
{
    if (m_tty && m_lastPercent >= 0)
        std::fputc('\n', stderr);
    m_lastPercent = -1;
}

TerminalRun::TerminalRun(const QString& label) : JobContext(CancelToken(), [this] { draw(); }), m_bar(label) {}

void TerminalRun::draw()
{
    const double fraction = take().fraction;
    // The lock keeps one worker's redraw from mixing with another's or with a line from say.
    QMutexLocker lock(&m_drawLock);
    m_bar.progress(fraction);
}

void TerminalRun::say(const QString& line)
{
    QMutexLocker lock(&m_drawLock);
    m_bar.clearLine();
    std::fprintf(stderr, "%s\n", qPrintable(terminalSafe(line)));
}

void TerminalRun::finish()
{
    QMutexLocker lock(&m_drawLock);
    m_bar.finish();
}

} // namespace tonvera::cli
