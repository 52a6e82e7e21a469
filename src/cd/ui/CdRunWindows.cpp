#include "cd/ui/CdRunWindows.h"

#include "widgets/Modal.h"
#include "widgets/PendingEvents.h"
#include "cd/ui/DeleteUnfinishedQuestion.h"
#include "cd/ui/RipProgressWindow.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace tonvera::cd {


CdRunWindows::~CdRunWindows() { delete m_window; }

void CdRunWindows::trackBegins(const QString&)
{
    delete m_window;
    m_window = new RipProgressWindow(m_owner);
    m_window->show();
}

void CdRunWindows::progress(double fraction)
{
    if (m_window)
        m_window->changeProgress(m_status, float(fraction), 1.0f);
}

void CdRunWindows::letEventsRun() { widgets::runPendingEvents(); }

bool CdRunWindows::stopRequested() { return m_window && m_window->cancelled(); }

DeleteAnswer CdRunWindows::askDeleteUnfinished(const QString&) { return DeleteUnfinishedQuestion::ask(m_owner); }

void CdRunWindows::showMessage(const QString& text, MessageKind kind)
{
    const bool critical = kind == MessageKind::Critical;
    QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                    critical ? QStringLiteral("Critical error...") : QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, m_owner);
    tonvera::widgets::showModal(&box);
}

void CdRunWindows::trackEnds(RipResult)
{
    delete m_window;
}

} // namespace tonvera::cd
