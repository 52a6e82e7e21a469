// A clickable picture: an SVG icon from the resources, or words drawn in the shared style, or both
// (icon above, words below). Hand cursor; tooltip and accessible name are the same text; it takes the
// keyboard focus with Tab and clicks on Space/Enter like any button.
#pragma once
#include "widgets/Style.h"

#include <QAbstractButton>
#include <QSvgRenderer>

namespace tonvera::widgets {

class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    // iconResource: e.g. ":/icons/convert.svg", or empty for words only. words: drawn text, may be empty.
    ImageButton(const QString& objectName, const QString& toolTip, QWidget* parent,
                const QString& iconResource = {}, const QString& words = {}, Words kind = Words::Button);
    void setWords(const QString& words);
    QString words() const { return m_words; }
    // Where words without an icon sit (centred by default), e.g. left for the picture label of a check box.
    void setWordsAlignment(Qt::Alignment align);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QSvgRenderer m_icon;
    QString m_words;
    Words m_kind;
    Qt::Alignment m_wordsAlignment = Qt::AlignCenter;
};

// A button of words as the windows build them: a black outlined frame (frameName, styled by
// controlsStyleSheet) at place in parent, holding one image button that fills it. Returns the button.
ImageButton* framedImageButton(QWidget* parent, const QString& frameName, const QRect& place, const QString& name,
                               const QString& toolTip, const QString& words);

} // namespace tonvera::widgets
