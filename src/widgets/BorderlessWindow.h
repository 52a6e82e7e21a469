// Base of every borderless window: black ground, fixed size given in twips, light grey lines along the
// edges, and a title strip (a frame across the top holding the title picture and, on small windows, the
// Close image `Image13`). The window, its strip and its title picture are drag surfaces.
// It is a QDialog so that the same window can be shown modal (exec) or not (show); Escape closes it.
#pragma once
#include "widgets/ImageButton.h"
#include "widgets/TextPicture.h"

#include <QDialog>
#include <QFrame>

namespace tonvera::widgets {

class BorderlessWindow : public QDialog {
    Q_OBJECT
public:
    BorderlessWindow(const QString& objectName, int widthTwips, int heightTwips, QWidget* parent = nullptr);

    // Builds the title strip. Returns the strip (titleStrip()); titlePicture() and closeImage() give its parts.
    QFrame* addTitleStrip(const QString& title, bool withCloseImage = true,
                          const QString& stripName = QStringLiteral("Frame3"),
                          const QString& pictureName = QStringLiteral("Image12"));
    QFrame* titleStrip() const { return m_titleStrip; }
    TextPicture* titlePicture() const { return m_titlePicture; }
    ImageButton* closeImage() const { return m_closeImage; }

    // Centres the window on another one (or on the screen when other is null).
    void centreOn(QWidget* other);

    // A thin dim line at place (a separator between groups of controls); a drag surface.
    QFrame* addRule(const QString& name, const QRect& place);

    // The image that Enter and Return click when no control of the window takes the key (the window's OK).
    void setDefaultImage(ImageButton* image) { m_defaultImage = image; }

    // Where the keyboard focus goes when the window is shown with it on none of its controls or on the
    // title strip: the first field or list of the focus chain, else the default image, else the first
    // image outside the strip. A Return or Space never lands on Close (or Exit) unasked.
    QWidget* firstFocus() const;

signals:
    // The Close image was clicked; the default answer closes the window (reject()).
    void closeImageClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TextPicture* m_titlePicture = nullptr;
    QFrame* m_titleStrip = nullptr;
    ImageButton* m_closeImage = nullptr;
    ImageButton* m_defaultImage = nullptr;
};

} // namespace tonvera::widgets
