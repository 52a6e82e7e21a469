// A picture of words: the text is drawn in the shared style instead of being a live label, so every
// window reads alike. The text stays the widget's accessible name.
#pragma once
#include "widgets/Style.h"

#include <QSvgRenderer>
#include <QWidget>

namespace tonvera::widgets {

class TextPicture : public QWidget {
    Q_OBJECT
public:
    TextPicture(const QString& objectName, const QString& text, Words kind, QWidget* parent,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColour(const QColor& colour);
    // An opaque ground with a thin outline (a badge over other controls); transparent by default.
    void setBackground(const QColor& fill, const QColor& outline);
    // An SVG from the resources drawn before the words (alone when the words are empty), as tall as the line.
    void setIcon(const QString& iconResource);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    Words m_kind;
    Qt::Alignment m_align;
    QColor m_colour;
    QSvgRenderer m_icon;
    QColor m_fill;
    QColor m_outline;
};

} // namespace tonvera::widgets
