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
//
// The window also shows the input's waveform with the selection drawn on it (picWave) and the Start
// and End positions as times (lblStartTime, lblEndTime); "Listen" plays the selection of the input,
// "Preview" renders the shown tab's checked effects, applied in order, on the selection into a temporary
// file and plays that; "Apply in order" (chChain) makes "Transform Now !" chain the checked effects into
// one file "<name>_chain.wav" instead of one file each.
#pragma once
#include "common/Job.h"
#include "tools/transform/TransformJob.h"
#include "tools/transform/Waveform.h"
#include "widgets/BorderlessWindow.h"

#include <QTemporaryDir>
#include <memory>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QSlider;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace tonvera::transform {

class CurveDisplay;
class UpDown;
class WaveView;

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

    // "Listen": plays the selection of the input; again while it plays: stops.
    void listenToSelection();
    // "Preview": renders the checked effects of the shown tab, in order, on the selection (on a worker)
    // and plays the result's selection; again while it renders or plays: stops.
    void previewEffects();
    // What plays now (null while nothing does).
    const StretchPlayer& listening() const { return m_listening; }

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
    void showSelectionTimes();
    void previewRendered();
    bool listeningToInput() const;
    void listeningStopped();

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
    QCheckBox* m_chain = nullptr;                 // chChain: "Apply in order"
    WaveView* m_wave = nullptr;
    widgets::TextPicture* m_startTime = nullptr;
    widgets::TextPicture* m_endTime = nullptr;
    widgets::ImageButton* m_listen = nullptr;
    widgets::ImageButton* m_preview = nullptr;
    StretchPlayer m_listening;
    std::unique_ptr<QTemporaryDir> m_previewDir;  // the rendered preview, kept while it plays
    QString m_previewFile, m_previewError;        // written by the preview's job, read once it has ended
    qint64 m_previewStart = 0, m_previewLength = 0;
    QTimer* m_playhead = nullptr;
    JobRunner m_previewRunner;                    // renders a preview (declared last: it ends first)
    CurveDisplay* m_display = nullptr;
    widgets::TextPicture* m_mousePosition = nullptr;
};

// The read-out of the curve display: x and y written in the shortest form that keeps a 32-bit float's
// value, with their units and "-->" between, e.g. "1000Hz-->-3.5dB".
QString mousePositionText(float x, const QString& xUnit, float y, const QString& yUnit);

} // namespace tonvera::transform
