// The extraction progress window: which file is written, how far the track has got, and Cancel.
// Cancel (cdtomp3 or Image13) hides the window, beeps and marks the window cancelled; the extraction
// sees that through RipProgressWindows::stopRequested() after its event step and asks DeleteUnfinishedQuestion.
#pragma once
#include "widgets/BorderlessWindow.h"

class QLabel;

class RipProgressWindow : public tonvera::widgets::BorderlessWindow {
    Q_OBJECT
public:
    explicit RipProgressWindow(QWidget* owner = nullptr);

    // Status begins with the 17 characters "Extracting track " followed by the path; CurVal of TotVal
    // frames are done (TotVal > 0).
    void ChangeProgress(const QString& Status, float CurVal, float TotVal);
    bool cancelled() const { return m_cancelled; }

    tonvera::widgets::TextPicture* lblStatus;
    tonvera::widgets::TextPicture* Label1;    // "Progress 26.00 %"
    QLabel* Label4;                 // hidden: the path part of the status line
    QFrame* picProgress1;           // the bar's white ground
    QFrame* picProgress2;           // the cyan part, as wide as the progress
    tonvera::widgets::ImageButton* cdtomp3;   // Cancel

protected:
    void reject() override;   // Escape cancels too

private:
    void cancel();
    bool m_cancelled = false;
};
