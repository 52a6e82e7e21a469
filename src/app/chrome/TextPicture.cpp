/*
 * A widget that paints a single text in the font and colour of its Words kind, word-wrapped within
 * its rectangle with the given alignment. setText also sets the accessible name, and both setters
 * schedule a repaint.
 */
#include "app/chrome/TextPicture.h"

#include <QPainter>

namespace chrome {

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

QSize TextPicture::sizeHint() const
{
    // The size hint is the text's extent plus 4 by 2 pixels of margin.
    return fontMetrics().size(Qt::TextShowMnemonic, m_text) + QSize(4, 2);
}

void TextPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_colour);
    p.drawText(rect(), int(m_align) | Qt::TextWordWrap, m_text);
}

} // namespace chrome
