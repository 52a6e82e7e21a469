#include "cd/ui/RipProgressWindows.h"

#include "cd/ui/Form6.h"
#include "cd/ui/frmprogress.h"

#include <QCoreApplication>
#include <QMessageBox>

using namespace tonvera::cd;

RipProgressWindows::~RipProgressWindows() { delete m_window; }

void RipProgressWindows::trackBegins(const QString&)
{
    delete m_window;
    m_window = new frmprogress(m_owner);
    m_window->show();
    if (m_owner)
        m_window->move(m_owner->geometry().center() - m_window->rect().center());
}

void RipProgressWindows::progress(double fraction)
{
    if (m_window)
        m_window->ChangeProgress(m_status, float(fraction), 1.0f);
}

void RipProgressWindows::letEventsRun() { QCoreApplication::processEvents(); }

bool RipProgressWindows::stopRequested() { return m_window && m_window->cancelled(); }

DeleteAnswer RipProgressWindows::askDeleteUnfinished(const QString&) { return Form6::ask(m_owner); }

void RipProgressWindows::showMessage(const QString& text, MessageKind kind)
{
    if (kind == MessageKind::Critical)
        QMessageBox::critical(m_owner, "Critical error...", text);
    else
        QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, m_owner).exec();
}

void RipProgressWindows::trackEnds(RipResult)
{
    delete m_window;
}
