#include "widgets/ImageButton.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPainter>

namespace tonvera::widgets {

ImageButton::ImageButton(const QString& objectName, const QString& toolTip, QWidget* parent,
                         const QString& iconResource, const QString& words, Words kind)
    : QAbstractButton(parent), m_words(words), m_kind(kind)
{
    setObjectName(objectName);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(fontFor(kind));
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoMousePropagation); // a clickable image never drags its window
    if (!iconResource.isEmpty())
        m_icon.load(iconResource);
}

void ImageButton::setWords(const QString& words)
{
    m_words = words;
    update();
}

void ImageButton::setWordsAlignment(Qt::Alignment align)
{
    m_wordsAlignment = align;
    update();
}

QSize ImageButton::sizeHint() const
{
    QSize s = fontMetrics().size(0, m_words) + QSize(8, 4);
    if (m_icon.isValid())
        s = QSize(std::max(s.width(), 32), s.height() + 32);
    return s;
}

void ImageButton::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void ImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const bool hot = underMouse() || hasFocus();
    const bool down = isDown();
    QRectF area = rect();
    if (down)
        area.translate(0.5, 1);
    const QColor wordColour = !isEnabled() ? Dim : hot ? Accent : colourFor(m_kind);
    if (m_icon.isValid()) {
        const qreal wordsHeight = m_words.isEmpty() ? 0 : fontMetrics().height() + 2;
        const qreal side = std::min(area.width(), area.height() - wordsHeight);
        QRectF iconRect(area.center().x() - side / 2, area.top(), side, side);
        if (!isEnabled())
            p.setOpacity(0.4);
        m_icon.render(&p, iconRect);
        p.setOpacity(1);
        if (!m_words.isEmpty()) {
            p.setPen(wordColour);
            p.drawText(QRectF(area.left(), iconRect.bottom() + 2, area.width(), wordsHeight),
                       Qt::AlignHCenter | Qt::AlignTop, m_words);
        }
    } else {
        p.setPen(wordColour);
        p.drawText(area, int(m_wordsAlignment) | Qt::TextWordWrap, m_words);
    }
    if (hasFocus()) {
        p.setPen(QPen(Accent, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

ImageButton* framedImageButton(QWidget* parent, const QString& frameName, const QRect& place, const QString& name,
                               const QString& toolTip, const QString& words)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(frameName);
    frame->setProperty("buttonFrame", true);
    frame->setGeometry(place);
    auto* button = new ImageButton(name, toolTip, frame, {}, words);
    button->setGeometry(frame->rect().adjusted(1, 1, -1, -1));
    return button;
}

} // namespace tonvera::widgets
