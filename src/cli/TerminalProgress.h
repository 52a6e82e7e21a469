// A JobObserver for the terminal: one line "label [#####.....]  42 %" redrawn in place on a tty,
// nothing but the final line elsewhere. Stops when SIGINT, SIGTERM or SIGHUP arrived (installInterruptHandler).
#pragma once
#include "common/Job.h"
#include "common/JobObserver.h"

#include <QMutex>
#include <QString>

namespace tonvera::cli {

// Ctrl+C (or SIGTERM, SIGHUP) asks running jobs to stop after their block in hand; a second one ends the
// program at once, leaving any output in hand under its temporary name.
void installInterruptHandler();
bool interrupted();

class TerminalProgress : public JobObserver {
public:
    explicit TerminalProgress(QString label);   // shown as terminalSafe shows it
    void progress(double fraction) override;
    bool stopRequested() override { return interrupted(); }
    // Ends the line (a newline on a tty after the bar).
    void finish();
    // Clears the bar's line on a tty, so that a line printed next takes its place; the next progress draws it again.
    void clearLine();

private:
    QString m_label;
    int m_lastPercent = -1;
    bool m_tty;
};

// A run's context on the terminal: one bar for the whole run, drawn from the worker that reported last;
// Ctrl+C, SIGTERM and SIGHUP stop the run as Cancel does.
class TerminalRun : public JobContext {
public:
    explicit TerminalRun(const QString& label);
    bool stopRequested() override { return interrupted(); }
    // A line of its own above the bar (from any thread).
    void say(const QString& line);
    void finish();

private:
    void draw();
    QMutex m_drawLock;
    TerminalProgress m_bar;
};

} // namespace tonvera::cli
