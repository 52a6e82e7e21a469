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

class ConversionProgressWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    // list: the file list (rows: text = source path, sub-item 2 = file name, check mark = convert it).
    // mode: the current mode code, read afresh at each comparison of the job.
    // outputFolder: read when the job starts; the folder must exist.
    ConversionProgressWindow(QTreeWidget* list, std::function<QString()> mode, std::function<QString()> outputFolder,
                      QWidget* owner);
    ~ConversionProgressWindow() override;

    // True while the job may go on; Cancel and Close make it false.
    bool flgconvert = false;
    QString strFilename;  // the source being converted
    int iconverted = 0;   // 1-based row being visited

    // Runs the job now (the tick of Timer1 does this 800 ms after activation).
    void ConvertCheckedFiles();
    static bool jobRunning();
    // Whether the failures of a run are shown in a message box (the default) or only sent by jobEnded.
    void setFailureBoxShown(bool shown) { m_failureBoxShown = shown; }

    QTimer* Timer1 = nullptr;
    tonvera::widgets::TextPicture* lblStatus = nullptr;
    tonvera::widgets::TextPicture* Label1 = nullptr;   // the progress text
    QWidget* picProgress1 = nullptr;         // the bar's frame
    QWidget* picProgress2 = nullptr;         // the bar; 5115 twips wide when full
    tonvera::widgets::ImageButton* cdtomp3 = nullptr;  // Cancel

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
    void activate();
    void tick();
    void stop();

    QTreeWidget* m_list;
    std::function<QString()> m_mode;
    std::function<QString()> m_outputFolder;
    bool m_running = false;
    bool m_failureBoxShown = true;
};
