// The effects workbench `frmTransform`: the input WAV file, the selection sliders, the parameters of
// every effect on six tabs, "Transform Now !" with its progress bar, the event log, and the FFT
// filter's curve display. A borderless window without owner, shown not modal; it keeps everything the
// user set for as long as it lives (the main window makes it once and hides and shows it).
//
// The window is a view over a Workbench (the run, the steps and their files): every control change goes
// into it at once, its check boxes switching effects by their ids. "Transform Now !" hands a copy of it
// with the shown tab to a worker, which runs the tab's switched-on steps; the window shows the log's
// rows and the step's progress as they come, and the run's messages once it has ended. A second run
// cannot start while one is going on; Close (which hides the window) stops a run after its block.
#pragma once
#include "common/Job.h"
#include "tools/transform/TransformJob.h"
#include "widgets/BorderlessWindow.h"

class QLineEdit;
class QProgressBar;
class QSlider;
class QTabWidget;
class QTreeWidget;

namespace tonvera::transform {

class CurveDisplay;
class UpDown;

class TransformWindow : public widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit TransformWindow(QWidget* parent = nullptr);
    ~TransformWindow() override;

    // Shows the workbench (not modal), raised and active.
    void present();

    // The "..." button: a file dialog for the input WAV file; a cancelled dialog changes nothing.
    void chooseInputFile();
    // Takes path as the input file, as the dialog does when a file is chosen (its content is looked at
    // when a run starts).
    void useInputFile(const QString& path);

    // "Transform Now !": starts a run of the shown tab's checked steps on a worker and returns. Does
    // nothing while a run is going on.
    void runTransform();
    bool isRunning() const;
    // What the last run did (read once transformEnded was emitted).
    const TransformReport& lastReport() const { return m_report; }

    // The engine the window drives (what a run reads).
    const Workbench& workbench() const { return m_bench; }

signals:
    // The Close image (or Escape) hid the workbench: the main window shows itself again.
    void closed();
    // The Help image was clicked: the help file is to be opened.
    void helpRequested();
    // A run has ended (its rows are in the log, its messages shown).
    void transformEnded();

public slots:
    // Close image and Escape: hides the window (it keeps its state) and emits closed().
    void reject() override;

private:
    struct RowNames;
    struct Switch;
    struct FrameSpec;

    void buildTitleStrip();
    void buildInputAndSelection();
    void buildRunAndLog();
    void buildTabs();
    QWidget* buildParameterTab(const QVector<FrameSpec>& frames);
    QWidget* buildEqualizerTab();
    QWidget* buildFftTab();
    void showProgress(const JobProgress& progress);
    void showRows(const QVector<LogRow>& rows);
    void runEnded();
    void addLogRow(const LogRow& row);
    void showMessage(const QString& text);

    Workbench m_bench;
    // The run: its log and report are written by the worker (the runner, declared after them, ends it first).
    RunLog m_runLog;
    TransformReport m_report;          // read once the runner has finished
    QString m_runInput;                // the input of the run going on, for its messages
    qsizetype m_rowsShown = 0;         // rows of the run's log shown so far
    JobRunner m_runner;
    QLineEdit* m_inputBox = nullptr;
    widgets::ImageButton* m_openFile = nullptr;
    QSlider* m_startSlider = nullptr;
    QSlider* m_endSlider = nullptr;
    widgets::ImageButton* m_transformButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QTreeWidget* m_log = nullptr;
    QTabWidget* m_tabs = nullptr;
    CurveDisplay* m_display = nullptr;
    widgets::TextPicture* m_mousePosition = nullptr;
};

// The read-out of the curve display: x and y written in the shortest form that keeps a 32-bit float's
// value, with their units and "-->" between, e.g. "1000Hz-->-3.5dB".
QString mousePositionText(float x, const QString& xUnit, float y, const QString& yUnit);

} // namespace tonvera::transform
