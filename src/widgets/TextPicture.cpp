/*
 * Draws a fixed string, and optionally an SVG icon, in the look of a Words kind instead of using a
 * label. Each setter stores its value and calls update(), so the change shows at the next
 * paintEvent. paintEvent draws the optional ground, then the icon, then the words.
 */
#include "widgets/TextPicture.h"

#include <QPainter>

namespace tonvera::widgets {

TextPicture::TextPicture(const QString& objectName, const QString& text, Words kind, QWidget* parent,
                         Qt::Alignment align)
    : QWidget(parent), m_kind(kind), m_align(align), m_colour(colourFor(kind))
{
    setObjectName(objectName);
    setFont(fontFor(kind));
    setText(text);
}

void TextPicture::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    update();
}

void TextPicture::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void TextPicture::setBackground(const QColor& fill, const QColor& outline)
{
    m_fill = fill;
    m_outline = outline;
    // Qt may skip erasing under the widget only when the fill is valid and fully opaque, because
    // then paintEvent covers every pixel. Any other fill lets the parent show through.
    setAttribute(Qt::WA_OpaquePaintEvent, fill.isValid() && fill.alpha() == 255);
    update();
}

void TextPicture::setIcon(const QString& iconResource)
{
    m_icon.load(iconResource);
    update();
}

QSize TextPicture::sizeHint() const
{
    return fontMetrics().size(Qt::TextShowMnemonic, m_text) + QSize(4, 2);
}

void TextPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QRectF area = rect();
    if (m_fill.isValid()) {
        p.fillRect(rect(), m_fill);
        // The outline is drawn only inside a valid fill, so an outline set with an invalid fill is
        // never drawn.
        if (m_outline.isValid()) {
            p.setPen(m_outline);
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    if (m_icon.isValid()) {
        p.setRenderHint(QPainter::Antialiasing);
        // With words, the icon's side is at most 1.4 line heights. A 14-pixel line in a
        // 30-pixel-tall widget gives a 19.6-pixel side and a 7.84-pixel gap (0.4 × side) before
        // the text.
        const qreal side = m_text.isEmpty() ? std::min(area.width(), area.height())
                                            : std::min<qreal>(area.height(), fontMetrics().height() * 1.4);
        const QSizeF words = m_text.isEmpty() ? QSizeF() : QSizeF(fontMetrics().horizontalAdvance(m_text) + side * 0.4, 0);
        qreal left = area.left();
        if (m_align & Qt::AlignHCenter)
            left = area.center().x() - (side + words.width()) / 2;
        else if (m_align & Qt::AlignRight)
            left = area.right() - side - words.width();
        m_icon.render(&p, QRectF(left, area.center().y() - side / 2, side, side));
        area.setLeft(left + side + side * 0.4);
        if (m_text.isEmpty())
            return;
        p.setPen(m_colour);
        // Beside an icon the words go on one line, keeping only the vertical part of the
        // alignment. Without an icon they wrap.
        p.drawText(area, Qt::AlignLeft | (m_align & Qt::AlignVertical_Mask), m_text);
        return;
    }
    p.setPen(m_colour);
    p.drawText(area, int(m_align) | Qt::TextWordWrap, m_text);
}

} // namespace tonvera::widgets
