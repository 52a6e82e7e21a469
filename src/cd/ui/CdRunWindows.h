// The windows of a CD run: a new RipProgressWindow for every track, the DeleteUnfinishedQuestion when the
// user cancels, and the message boxes of the extraction's errors. Owner is the main window.
#pragma once
#include "cd/RipObserver.h"
#include "cd/ui/RipProgressWindow.h"

#include <QPointer>

namespace tonvera::cd {

class CdRunWindows : public RipObserver {
public:
    explicit CdRunWindows(QWidget* owner) : m_owner(owner) {}
    ~CdRunWindows() override;

    void trackBegins(const QString& path) override;
    void status(const QString& text) override { m_status = text; }
    void progress(double fraction) override;
    void letEventsRun() override;
    bool stopRequested() override;
    DeleteAnswer askDeleteUnfinished(const QString& path) override;
    void showMessage(const QString& text, MessageKind kind) override;
    void trackEnds(RipResult result) override;

    RipProgressWindow* window() const { return m_window; }
    // The program is ending: the run stops after the block in hand, without asking about the file.
    void endRun() { m_ending = true; }
    bool endRequested() override { return m_ending; }

private:
    QWidget* m_owner;
    QPointer<RipProgressWindow> m_window;
    QString m_status;
    bool m_ending = false;
};

} // namespace tonvera::cd
