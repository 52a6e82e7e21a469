// The library mirror window: the choices of a mirror pass (source folder, mirror folder, format, the
// files copied as they are, whether outputs whose source is gone are removed) and its run, with the file
// in hand, one bar for the whole pass and, at the end, a summary ("3 converted, 0 retagged, 1 copied,
// 0 removed, 1 failed" and the failures), window-modal over it. The quality of the format is the
// options' (AppState::targetQualities, read at Start).
//
// The pass goes on a worker (mirrorTree); the window only shows its progress. Stop ends it after the
// blocks in hand, keeping no output cut short. Closing the window during a run asks first (closeWhileRunning:
// Stop and close, Keep mirroring); Escape closes it when no run is going on. The window is kept by its
// owner between showings, so the last choices stay for the next one.
#pragma once
#include "common/Job.h"
#include "convert/Mirror.h"
#include "widgets/BorderlessWindow.h"

#include <QElapsedTimer>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tonvera::settings { class AppState; }

namespace tonvera::convert {

class MirrorWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    MirrorWindow(settings::AppState& state, QWidget* owner);
    ~MirrorWindow() override;

    // Shows the window not modal over its owner, or raises it when it is shown already.
    void present();

    // Start: checks the choices (a message and no run when they are unusable) and starts the pass.
    // False when nothing was started.
    bool start();
    bool isRunning() const { return m_runner.isRunning(); }
    // Stops the pass and waits for it to end, without a summary (a program that is ending).
    void stopAndWait();
    // The report of the last pass that ended.
    const MirrorReport& lastReport() const { return m_report; }

signals:
    // A pass ended; summary is the text of its summary box.
    void runEnded(const QString& summary);

public slots:
    // Escape: closes the window when no run is going on.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The close image and the window system's close: during a run, asks first whether to stop it.
    void requestClose();
    bool mayStopRun();
    void stop();
    void browse(QLineEdit* field, const QString& caption);
    void showQuality();
    void showProgress(const tonvera::JobProgress& progress);
    void showBar(double fraction);
    void runFinished();
    void setRunning(bool running);

    settings::AppState& m_state;
    MirrorReport m_report;       // written by the pass, read once it has ended
    JobRunner m_runner;          // after the report, so that a pass going on ends before it goes
    bool m_summaryShown = true;
    QLineEdit* m_source = nullptr;                      // txtSource
    QLineEdit* m_mirror = nullptr;                      // txtMirror
    widgets::ImageButton* m_browseSource = nullptr;     // cmdBrowseSource
    widgets::ImageButton* m_browseMirror = nullptr;     // cmdBrowseMirror
    QComboBox* m_format = nullptr;                      // cmbFormat
    widgets::TextPicture* m_quality = nullptr;          // lblQuality: the options' quality of the format
    QLineEdit* m_patterns = nullptr;                    // txtCopy: "*.jpg,*.png,*.pdf"
    QCheckBox* m_removeGone = nullptr;                  // chkRemoveGone, with its picture label imgRemoveGone
    widgets::ImageButton* m_removeGoneLabel = nullptr;
    widgets::TextPicture* m_status = nullptr;           // lblStatus: the file in hand
    QWidget* m_barGround = nullptr;                     // picProgress1
    QWidget* m_bar = nullptr;                           // picProgress2
    widgets::TextPicture* m_progressText = nullptr;     // lblProgress: "Progress 42%"
    widgets::TextPicture* m_files = nullptr;            // lblFiles: "3 of 8 files"
    widgets::ImageButton* m_start = nullptr;            // cmdStart
    widgets::ImageButton* m_stopClose = nullptr;        // cmdStopClose: Stop during a run, else Close
};

} // namespace tonvera::convert
