#include "cd/ui/RipProgressWindow.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "cd/RipFlags.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>

using tonvera::widgets::twipsRect;

namespace {

QFrame* box(QWidget* parent, const char* name, const QRect& place, const QColor& colour)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(place);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, colour);
    frame->setPalette(pal);
    return frame;
}

} // namespace

RipProgressWindow::RipProgressWindow(QWidget* owner)
    : BorderlessWindow(QStringLiteral("frmprogress"), 5775, 2400, owner)
{
    addTitleStrip(QStringLiteral("Tonvera"));
    // Close cancels like the Cancel image instead of closing the window.
    disconnect(this, &BorderlessWindow::closeImageClicked, this, &QDialog::reject);
    connect(this, &BorderlessWindow::closeImageClicked, this, &RipProgressWindow::cancel);

    auto* converting = new tonvera::widgets::TextPicture(QStringLiteral("Image1"), tr("Converting..."), tonvera::widgets::Words::Heading,
                                               this, Qt::AlignCenter);
    converting->setGeometry(twipsRect(300, 500, 5175, 300));
    lblStatus = new tonvera::widgets::TextPicture(QStringLiteral("lblStatus"), QStringLiteral("Extracting track"),
                                        tonvera::widgets::Words::Label, this, Qt::AlignCenter);
    lblStatus->setGeometry(twipsRect(150, 850, 5475, 300));
    lblStatus->setColour(tonvera::widgets::Cyan);
    picProgress1 = box(this, "picProgress1", twipsRect(300, 1200, 5175, 255), Qt::white);
    picProgress2 = box(picProgress1, "picProgress2", twipsRect(0, 0, 5115, 255), tonvera::widgets::Cyan);
    Label1 = new tonvera::widgets::TextPicture(QStringLiteral("Label1"), QString(), tonvera::widgets::Words::Label, this, Qt::AlignCenter);
    Label1->setGeometry(twipsRect(300, 1500, 5175, 255));
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->hide();
    cdtomp3 = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame4"), twipsRect(2287, 1880, 1200, 390),
                                        QStringLiteral("cdtomp3"), tr("Cancel"), tr("Cancel"));
    connect(cdtomp3, &QAbstractButton::clicked, this, &RipProgressWindow::cancel);

    for (QWidget* surface : std::initializer_list<QWidget*>{converting, lblStatus})
        tonvera::widgets::addDragSurface(surface);
    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(owner);
}

void RipProgressWindow::ChangeProgress(const QString& Status, float CurVal, float TotVal)
{
    const float percent = CurVal / TotVal * 100.0f;
    const QLocale locale;
    QString number = locale.toString(double(percent), 'f', 2);
    if (number.indexOf(locale.decimalPoint()) < 2)
        number.prepend(locale.zeroDigit());
    Label1->setText(QStringLiteral("Progress ") + number + QStringLiteral(" %"));
    picProgress2->resize(int(float(picProgress1->contentsRect().width()) * CurVal / TotVal), picProgress2->height());
    lblStatus->setText(Status);
    Label4->setText(Status.mid(17));
    modGeneral::strRipFile = Label4->text();
}

void RipProgressWindow::cancel()
{
    m_cancelled = true;
    hide();
    QApplication::beep();
}

void RipProgressWindow::reject() { cancel(); }
