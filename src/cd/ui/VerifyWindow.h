// Verify folder...: an earlier lossless rip (its folder, cue sheet or log) checked again on a worker
// (verifyRip) against AccurateRip and the CUETools database, each track's verdicts listed, and, when the
// database's parity mends tracks that differ, "Repair N track(s)": the repair runs on a worker too and
// keeps each damaged file beside the mended one as NAME.damaged.EXT. Nothing is repaired unasked.
// Closing the window (Close, its Close image, Escape) while a run goes on asks first; a stopped
// verification ends once its look-ups give up, a repair once the tracks it mends are written (verifyRip
// polls no stop between files). The window deletes itself when closed.
#pragma once
#include "cd/VerifyRip.h"
#include "common/Job.h"
#include "widgets/BorderlessWindow.h"

#include <QTimer>

class QLabel;
class QTreeWidget;

namespace tonvera::settings { class AppState; }

namespace tonvera::cd {

struct VerifyRequest {
    QString target;               // a rip's folder, cue sheet or log
    AccurateRipSource accurateRip;
    CtdbCheck ctdb;               // repair is set by the window for a repair only
};

// The look-up addresses as the options and the front end's overrides give them.
VerifyRequest verifyRequestFor(const QString& target, const settings::AppState& state);

class VerifyWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    VerifyWindow(VerifyRequest request, QWidget* owner);
    // A run still going is stopped and waited for.
    ~VerifyWindow() override;

    // Asks for a rip's folder (none: null) and opens its window, verifying.
    static VerifyWindow* chooseAndStart(QWidget* owner, const settings::AppState& state);

    void start();
    bool isRunning() const { return m_runner.isRunning(); }
    bool isRepairing() const { return m_repairing; }
    // The last run's report; meaningful once it has ended.
    const VerifyReport& report() const { return m_report; }
    // How many tracks the database's parity would mend (the Repair offer); 0 while running.
    int repairableTracks() const;
    // The program is ending: true when nothing runs or the user agreed to stop it; the window then hides.
    bool mayQuit();

signals:
    // A verification or repair has ended and its result is shown.
    void runEnded();

protected:
    void reject() override;   // Escape and the Close image: as Close

private:
    void run(bool repair);
    void ended();
    void showResult();
    void closeAsked();
    bool askToStop(bool quitting);
    void repair();
    void moveBusyBar();

    VerifyRequest m_request;
    JobRunner m_runner;
    VerifyReport m_report;         // written by the run, read once it has returned
    bool m_found = false;          // the run found a rip to read
    QString m_why;                 // else why not
    bool m_repairing = false;
    bool m_closeWhenDone = false;
    int m_busyStep = 0;
    QTimer m_busy;
    widgets::TextPicture* m_target;     // lblTarget: "Rip: <folder>"
    widgets::TextPicture* m_status;     // lblStatus: what is going on, then the rip in a line
    QFrame* m_barGround;                // picProgress1
    QFrame* m_bar;                      // picProgress2: a block that moves while the run goes on
    QTreeWidget* m_tracks;              // lstTracks: track, AccurateRip, CTDB
    QLabel* m_notes;                    // lblNotes: the look-ups, the log, the repair
    widgets::ImageButton* m_repair;     // btnRepair: "Repair N track(s)"
    widgets::ImageButton* m_close;      // btnClose
};

} // namespace tonvera::cd
