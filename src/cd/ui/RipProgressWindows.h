// The windows of a CD run: a new RipProgressWindow for every track, DeleteUnfinishedQuestion when the user cancels, and the
// message boxes of the extraction's errors. Owner is the main window.
#pragma once
#include "cd/RipObserver.h"
#include "cd/ui/RipProgressWindow.h"

#include <QPointer>

class RipProgressWindows : public tonvera::cd::RipObserver {
public:
    explicit RipProgressWindows(QWidget* owner) : m_owner(owner) {}
    ~RipProgressWindows() override;

    void trackBegins(const QString& path) override;
    void status(const QString& text) override { m_status = text; }
    void progress(double fraction) override;
    void letEventsRun() override;
    bool stopRequested() override;
    tonvera::cd::DeleteAnswer askDeleteUnfinished(const QString& path) override;
    void showMessage(const QString& text, tonvera::cd::MessageKind kind) override;
    void trackEnds(tonvera::cd::RipResult result) override;

    RipProgressWindow* window() const { return m_window; }

private:
    QWidget* m_owner;
    QPointer<RipProgressWindow> m_window;
    QString m_status;
};
