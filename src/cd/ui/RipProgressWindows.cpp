#include "cd/ui/RipProgressWindows.h"

#include "widgets/Modal.h"
#include "cd/ui/DeleteUnfinishedQuestion.h"
#include "cd/ui/RipProgressWindow.h"

#include <QCoreApplication>
#include <QMessageBox>

using namespace tonvera::cd;

RipProgressWindows::~RipProgressWindows() { delete m_window; }

void RipProgressWindows::trackBegins(const QString&)
{
    delete m_window;
    m_window = new RipProgressWindow(m_owner);
    m_window->show();
}

void RipProgressWindows::progress(double fraction)
{
    if (m_window)
        m_window->ChangeProgress(m_status, float(fraction), 1.0f);
}

void RipProgressWindows::letEventsRun() { QCoreApplication::processEvents(); }

bool RipProgressWindows::stopRequested() { return m_window && m_window->cancelled(); }

DeleteAnswer RipProgressWindows::askDeleteUnfinished(const QString&) { return DeleteUnfinishedQuestion::ask(m_owner); }

void RipProgressWindows::showMessage(const QString& text, MessageKind kind)
{
    const bool critical = kind == MessageKind::Critical;
    QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                    critical ? QStringLiteral("Critical error...") : QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, m_owner);
    tonvera::widgets::showModal(&box);
}

void RipProgressWindows::trackEnds(RipResult)
{
    delete m_window;
}
