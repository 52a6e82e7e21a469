#include "widgets/BorderlessWindow.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace tonvera::widgets {

BorderlessWindow::BorderlessWindow(const QString& objectName, int widthTwips, int heightTwips, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(objectName);
    setFixedSize(twipsSize(widthTwips, heightTwips));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Black);
    pal.setColor(QPalette::WindowText, colourFor(Words::Label));
    pal.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Button, QColor(0x20, 0x20, 0x20));
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Highlight, QColor(0x00, 0x70, 0x80));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(pal);
    tonvera::widgets::addDragSurface(this);
}

QFrame* BorderlessWindow::addTitleStrip(const QString& title, bool withCloseImage, const QString& stripName,
                                        const QString& pictureName)
{
    auto* strip = new QFrame(this);
    m_titleStrip = strip;
    strip->setObjectName(stripName);
    strip->setGeometry(0, 0, width(), twips(410));
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, QColor(0x16, 0x16, 0x16));
    strip->setPalette(pal);
    tonvera::widgets::addDragSurface(strip);

    m_titlePicture = new TextPicture(pictureName, title, Words::Title, strip);
    m_titlePicture->setGeometry(twips(150), 0, width() - twips(600), strip->height());
    tonvera::widgets::addDragSurface(m_titlePicture);

    if (withCloseImage) {
        m_closeImage = new ImageButton(QStringLiteral("Image13"), tr("Close"), strip, QStringLiteral(":/chrome/close.svg"));
        const int side = strip->height() - twips(120);
        m_closeImage->setGeometry(width() - side - twips(90), twips(60), side, side);
        connect(m_closeImage, &QAbstractButton::clicked, this, &BorderlessWindow::closeImageClicked);
        connect(this, &BorderlessWindow::closeImageClicked, this, &QDialog::reject, Qt::QueuedConnection);
    }
    return strip;
}

QFrame* BorderlessWindow::addRule(const QString& name, const QRect& place)
{
    auto* rule = new QFrame(this);
    rule->setObjectName(name);
    rule->setGeometry(place);
    rule->setAutoFillBackground(true);
    rule->setPalette(QPalette(Dim, Dim));
    tonvera::widgets::addDragSurface(rule);
    return rule;
}

void BorderlessWindow::centreOn(QWidget* other)
{
    const QRect area = other ? other->frameGeometry()
                             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                 : QRect(0, 0, 1024, 768));
    move(area.center() - rect().center());
}

void BorderlessWindow::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(EdgeLine);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QWidget* BorderlessWindow::firstFocus() const
{
    QWidget* firstImage = nullptr;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        const bool takesFocus = w->window() == this && w->isVisibleTo(this) && w->isEnabled()
                                && (w->focusPolicy() & Qt::TabFocus) && !(m_titleStrip && m_titleStrip->isAncestorOf(w));
        if (!takesFocus)
            continue;
        if (!qobject_cast<ImageButton*>(w))
            return w;
        if (!firstImage)
            firstImage = w;
    }
    if (m_defaultImage && m_defaultImage->isVisibleTo(this) && m_defaultImage->isEnabled())
        return m_defaultImage;
    return firstImage;
}

void BorderlessWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    QWidget* focused = focusWidget();
    const bool onStrip = focused && m_titleStrip && m_titleStrip->isAncestorOf(focused);
    if (!focused || focused == this || onStrip || !focused->isVisibleTo(this))
        if (QWidget* first = firstFocus())
            first->setFocus(Qt::OtherFocusReason);
}

void BorderlessWindow::keyPressEvent(QKeyEvent* e)
{
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
                       && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && m_defaultImage && m_defaultImage->isEnabled()) {
        m_defaultImage->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace tonvera::widgets
