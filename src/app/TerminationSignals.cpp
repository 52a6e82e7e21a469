/*
 * Turns SIGINT, SIGTERM and SIGHUP into the terminationRequested Qt signal through a pipe. The
 * handler writes one byte to the pipe's non-blocking write end; a socket notifier on the read end
 * drains it on the event-loop thread, sets the received flag and emits the signal. The pipe ends
 * are file-scope globals shared by all instances. The destructor restores default handling and
 * closes the pipe.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tonvera::app {

namespace {

// The handler may only write to a pipe; the notifier reads it on the user-interface thread.
int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
}

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // If the pipe cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Bytes from several signals that arrive before the notifier runs are all read in one
        // pass.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        m_received = true;
        emit terminationRequested();
    });
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the handler interrupts instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signo : Signals)
        sigaction(signo, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    for (int signo : Signals)
        std::signal(signo, SIG_DFL);
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

} // namespace tonvera::app
