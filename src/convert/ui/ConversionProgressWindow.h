// The conversion window: converts every checked row of the main window's file list in the current mode
// into the output folder, with a status line, a bar, the percent and Cancel, and closes itself when the
// list is done. The job starts 800 ms after the window is shown (Timer1).
//
// Ownership: shown modeless over its owner; it deletes itself once closed and no job of it is running.
// Only one job runs at a time, however many windows are shown or activated: a tick while a job runs
// waits for the next tick.
#pragma once
#include "widgets/BorderlessWindow.h"

#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace tonvera::settings { class AppState; }

namespace tonvera::convert {

class ConversionProgressWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    // list: the file list (rows: text = source path, sub-item 2 = file name, check mark = convert it).
    // state: the mode, read afresh at each comparison of the job, and the one-job-at-a-time flag.
    // outputFolder: read when the job starts; the folder must exist.
    ConversionProgressWindow(QTreeWidget* list, settings::AppState& state, std::function<QString()> outputFolder,
                             QWidget* owner);
    ~ConversionProgressWindow() override;

    // True while the job may go on; Cancel and Close make it false.
    bool isConverting() const { return m_converting; }
    // The source being converted and its row (from 1), once the job has reached one.
    QString currentFile() const { return m_currentFile; }
    int currentRow() const { return m_currentRow; }

    // Runs the job now (the start timer does this 800 ms after activation).
    void convertCheckedFiles();
    // Whether the failures of a run are shown in a message box (the default) or only sent by jobEnded.
    void setFailureBoxShown(bool shown) { m_failureBoxShown = shown; }

signals:
    void statusShown(const QString& text);
    void progressShown(const QString& text);
    // A run ended; failures is its failure message, empty when every file was converted.
    void jobEnded(const QString& failures);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape: the same as Cancel

private:
    class Observer;
    friend class FileListRows;
    void activate();
    void tick();
    void stop();

    QTreeWidget* m_list;
    settings::AppState& m_state;
    std::function<QString()> m_outputFolder;
    bool m_running = false;
    bool m_failureBoxShown = true;
    bool m_converting = false;
    QString m_currentFile;
    int m_currentRow = 0;
    QTimer* m_startTimer = nullptr;                    // Timer1
    widgets::TextPicture* m_status = nullptr;          // lblStatus
    widgets::TextPicture* m_progressText = nullptr;    // Label1
    QWidget* m_barGround = nullptr;                    // picProgress1: the bar's frame
    QWidget* m_bar = nullptr;                          // picProgress2: the bar; 5115 twips wide when full
    widgets::ImageButton* m_cancel = nullptr;          // cdtomp3
};

} // namespace tonvera::convert
