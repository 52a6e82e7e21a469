// A JobObserver for the terminal: one line "label [#####.....]  42 %" redrawn in place on a tty,
// nothing but the final line elsewhere. Stops when SIGINT, SIGTERM or SIGHUP arrived (installInterruptHandler).
#pragma once
#include "common/JobObserver.h"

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

private:
    QString m_label;
    int m_lastPercent = -1;
    bool m_tty;
};

} // namespace tonvera::cli
