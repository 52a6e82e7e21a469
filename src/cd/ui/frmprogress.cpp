#include "cd/ui/frmprogress.h"

#include "cd/RipFlags.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int BarWidth = 345;    // 5175 twips
constexpr int BarHeight = 17;

QPushButton* imageButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("color: white; border: 1px solid #E0E0E0; padding: 3px 12px;");
    return b;
}

} // namespace

frmprogress::frmprogress(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName("frmprogress");
    setStyleSheet("QWidget#frmprogress { background: black; border: 1px solid #E0E0E0; }");
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel("Tonvera", this);
    title->setObjectName("Image12");
    title->setStyleSheet("color: white; font-weight: bold;");
    top->addWidget(title);
    top->addStretch();
    QPushButton* close = imageButton(this, "Image13", "x", "Close");
    top->addWidget(close);
    layout->addLayout(top);

    auto* converting = new QLabel("Converting...", this);
    converting->setObjectName("Image1");
    converting->setStyleSheet("color: white;");
    layout->addWidget(converting);

    m_status = new QLabel("Extracting track", this);
    m_status->setObjectName("lblStatus");
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setStyleSheet("color: cyan;");
    layout->addWidget(m_status);

    m_bar = new QFrame(this);
    m_bar->setObjectName("picProgress1");
    m_bar->setFixedSize(BarWidth, BarHeight);
    m_bar->setStyleSheet("QFrame#picProgress1 { background: white; }");
    m_fill = new QFrame(m_bar);
    m_fill->setObjectName("picProgress2");
    m_fill->setGeometry(0, 0, 341, BarHeight);   // design width 5115 twips
    m_fill->setStyleSheet("background: cyan;");
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);

    m_percent = new QLabel(this);
    m_percent->setObjectName("Label1");
    m_percent->setStyleSheet("color: white;");
    layout->addWidget(m_percent, 0, Qt::AlignHCenter);

    m_path = new QLabel(this);
    m_path->setObjectName("Label4");
    m_path->hide();

    QPushButton* cancelButton = imageButton(this, "cdtomp3", "Cancel", "Cancel");
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);

    connect(cancelButton, &QPushButton::clicked, this, &frmprogress::cancel);
    connect(close, &QPushButton::clicked, this, &frmprogress::cancel);
}

void frmprogress::ChangeProgress(const QString& Status, float CurVal, float TotVal)
{
    const float percent = CurVal / TotVal * 100.0f;
    QString number = QLocale().toString(double(percent), 'f', 2);
    if (number.indexOf(QLocale().decimalPoint()) < 2)
        number.prepend('0');
    m_percent->setText("Progress " + number + " %");
    m_fill->resize(int(float(m_bar->contentsRect().width()) * CurVal / TotVal), m_fill->height());
    m_status->setText(Status);
    m_path->setText(Status.mid(17));
    modGeneral::strRipFile = m_path->text();
}

void frmprogress::cancel()
{
    m_cancelled = true;
    hide();
    QApplication::beep();
}
