#include "app/AboutWindow.h"

#include "app/Maker.h"
#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "components/shell/OpenUrl.h"

namespace tonvera::app {

using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;
using tonvera::widgets::twipsRect;
using tonvera::widgets::Words;

AboutWindow::AboutWindow(QWidget* parent) : BorderlessWindow(QStringLiteral("about"), 5775, 4125, parent)
{
    setWindowTitle(tr("About Tonvera"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    addTitleStrip(tr("About Tonvera"));

    auto picture = [this](const char* name, const QString& words, Words kind, const QRect& place) {
        auto* p = new TextPicture(QString::fromLatin1(name), words, kind, this);
        p->setGeometry(place);
        tonvera::widgets::addDragSurface(p);
        return p;
    };
    picture("Image1", {}, Words::Title, twipsRect(330, 660, 960, 960))->setIcon(QStringLiteral(":/icons/logo.svg"));
    TextPicture* name = picture("Image2", QStringLiteral("Tonvera"), Words::Title, twipsRect(1530, 600, 3900, 480));
    QFont big = name->font();
    big.setPointSizeF(17);
    name->setFont(big);
    picture("Image3", tr("Audio Converter  \u00B7  Version %1").arg(QStringLiteral(TONVERA_VERSION)), Words::Label,
            twipsRect(1530, 1080, 3900, 255));
    picture("Image4", tr("\u00A9 2026 Tonvera Software"), Words::Label, twipsRect(1530, 1335, 3900, 255))
        ->setColour(tonvera::widgets::Dim);
    picture("Image5", tr("Questions and support requests are welcome at:"), Words::Heading,
            twipsRect(330, 1890, 5100, 255));
    picture("Image6", tr("News, updates and help on our web site:"), Words::Heading, twipsRect(330, 2580, 5100, 255));
    picture("Image7", tr("Thank you for choosing Tonvera."), Words::Label, twipsRect(330, 3390, 3900, 255));
    picture("Image8", tr("All rights reserved."), Words::Label, twipsRect(330, 3630, 3900, 255))->setColour(tonvera::widgets::Dim);

    m_mail = new ImageButton(QStringLiteral("label4"), tr("Email Us"), this, {}, QString::fromLatin1(maker::SupportMail),
                             Words::Link);
    m_mail->setGeometry(twipsRect(330, 2160, 2400, 270));
    m_webSite = new ImageButton(QStringLiteral("Label1"), tr("Visit Our Web Site"), this, {},
                             QString::fromLatin1(maker::WebSite), Words::Link);
    m_webSite->setGeometry(twipsRect(330, 2850, 2400, 270));
    for (ImageButton* link : {m_mail, m_webSite}) // as wide as its words, so only the address is clickable
        link->resize(link->sizeHint().width(), link->height());

    m_ok = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame4"), twipsRect(4380, 3420, 1050, 390),
                                      QStringLiteral("imgOK"), tr("OK"), tr("OK"));
    setDefaultImage(m_ok);

    connect(m_webSite, &QAbstractButton::clicked, this, [] { shell::openUrl(QUrl(QString::fromLatin1(maker::WebSite))); });
    connect(m_mail, &QAbstractButton::clicked, this,
            [] { shell::openUrl(QUrl(QStringLiteral("mailto:") + QLatin1String(maker::SupportMail))); });
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(parent);
    m_ok->setFocus();
}

} // namespace tonvera::app
