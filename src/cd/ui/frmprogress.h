// The extraction progress window: which file is written, how far the track has got, and Cancel.
// Cancel (cdtomp3 or Image13) hides the window, beeps and marks the window cancelled; the extraction
// sees that through RipProgressWindows::stopRequested() after its event step and asks Form6.
#pragma once
#include <QWidget>

class QFrame;
class QLabel;

class frmprogress : public QWidget {
    Q_OBJECT
public:
    explicit frmprogress(QWidget* owner = nullptr);

    // Status begins with the 17 characters "Extracting track " followed by the path; CurVal of TotVal
    // frames are done (TotVal > 0).
    void ChangeProgress(const QString& Status, float CurVal, float TotVal);
    bool cancelled() const { return m_cancelled; }

private:
    void cancel();

    QLabel* m_status;
    QLabel* m_percent;
    QLabel* m_path;
    QFrame* m_bar;
    QFrame* m_fill;
    bool m_cancelled = false;
};
