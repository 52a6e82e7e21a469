// The windows of a CD run: the run goes on worker threads (startCdConvert as a job), and this object on
// the window's thread shows it: one RipProgressWindow for the run (the track in hand, "Track 2 of 5",
// the time left, Cancel), then, once the run has returned and when a Cancel cut a track short,
// DeleteUnfinishedQuestion about that track's file, whose answer it carries out, and last the run's one
// summary (ripSummary: files written and their folder, the tracks that failed, every message of the run,
// the time taken, each track's verdict), a window-modal note over the main window that stays until dismissed. Owner is the
// main window.
#pragma once
#include "cd/CdConvert.h"
#include "cd/ui/RipProgressWindow.h"
#include "common/Job.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

namespace tonvera::cd {

class CdRunWindows : public QObject {
    Q_OBJECT
public:
    // request: taken whole; the run starts with start().
    CdRunWindows(CdRipRequest request, QWidget* owner);
    // A run still going is stopped and waited for, without asking anything.
    ~CdRunWindows() override;

    // Shows the progress window and starts the run on a worker.
    void start();
    bool isRunning() const { return m_runner.isRunning(); }
    // The progress window while the run goes on, or null.
    RipProgressWindow* window() const { return m_window; }
    // The program is ending: stops the run after the block in hand and waits for it, asking nothing
    // and showing nothing; the file of a track the stop cut short is deleted. finished() follows.
    void endRun();
    // What the run did, once it has returned (a deleted unfinished file is no longer among the outputs).
    const CdRunReport& report() const { return m_report; }

signals:
    // The run has returned and the user has answered what it left to ask.
    void finished();

private:
    void showProgress(const tonvera::JobProgress& progress);
    void runEnded();
    void showSummary();
    // The rip in a line and each track's AccurateRip and CTDB verdict, one line each; empty when the run
    // asked neither database.
    QString verdictLines() const;

    CdRipRequest m_request;
    QWidget* m_owner;
    CdRunReport m_report;        // written by the run, read once it has returned
    JobRunner m_runner;
    QPointer<RipProgressWindow> m_window;
    QElapsedTimer m_clock;
    bool m_ending = false;
    bool m_ended = false;
};

} // namespace tonvera::cd
