// A clickable picture: an SVG icon from the resources, or words drawn in the shared style, or both
// (icon above, words below). Hand cursor; tooltip and accessible name are the same text; it takes the
// keyboard focus with Tab and clicks on Space/Enter like any button.
#pragma once
#include "app/chrome/Style.h"

#include <QAbstractButton>
#include <QSvgRenderer>

namespace chrome {

class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    // iconResource: e.g. ":/icons/convert.svg", or empty for words only. words: drawn text, may be empty.
    ImageButton(const QString& objectName, const QString& toolTip, QWidget* parent,
                const QString& iconResource = {}, const QString& words = {}, Words kind = Words::Button);
    void setWords(const QString& words);
    QString words() const { return m_words; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QSvgRenderer m_icon;
    QString m_words;
    Words m_kind;
};

} // namespace chrome
