// The extraction progress window: which file is written, how far the track has got, and Cancel.
// Cancel (cdtomp3 or Image13) hides the window, beeps and marks the window cancelled; the extraction
// sees that through CdRunWindows::stopRequested() after its event step and asks DeleteUnfinishedQuestion.
#pragma once
#include "widgets/BorderlessWindow.h"

class QLabel;

namespace tonvera::cd {


class RipProgressWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit RipProgressWindow(QWidget* owner = nullptr);

    // status begins with the 17 characters "Extracting track " followed by the path; done of total
    // frames are done (total > 0).
    void changeProgress(const QString& status, float done, float total);
    bool cancelled() const { return m_cancelled; }
    // The file being extracted: the path part of the last status line.
    QString currentFile() const;

protected:
    void reject() override;   // Escape cancels too

private:
    void cancel();
    bool m_cancelled = false;
    widgets::TextPicture* m_status;         // lblStatus
    widgets::TextPicture* m_progressText;   // Label1: "Progress 26.00 %"
    QLabel* m_path;                         // Label4 (hidden): the path part of the status line
    QFrame* m_barGround;                    // picProgress1: the bar's white ground
    QFrame* m_bar;                          // picProgress2: the cyan part, as wide as the progress
    widgets::ImageButton* m_cancel;         // cdtomp3
};

} // namespace tonvera::cd
