#include "settings/ui/OptionsWindow.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "settings/OutputFolder.h"
#include "settings/ui/FolderChooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QShowEvent>

using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;
using tonvera::widgets::twipsRect;
using tonvera::widgets::Words;
using settings::remembered;

namespace {

TextPicture* picture(QWidget* parent, const QString& name, const QString& text, Words kind, QRect place)
{
    auto* p = new TextPicture(name, text, kind, parent);
    p->setGeometry(place);
    tonvera::widgets::addDragSurface(p);
    return p;
}
} // namespace

OptionsWindow::OptionsWindow(const QString& appPath, QWidget* owner)
    : BorderlessWindow(QStringLiteral("options"), 5400, 4560, owner), m_settingsFile(appPath)
{
    setWindowTitle(tr("Options"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    addTitleStrip(tr("Options"));

    picture(this, "Image6", tr("Destination Folder"), Words::Heading, twipsRect(240, 570, 4920, 270));
    picture(this, "Image7", tr("Output Folder:"), Words::Label, twipsRect(240, 930, 1260, 330));
    Text1 = new QLineEdit(settings::defaultOutFolder(), this);
    Text1->setObjectName("Text1");
    Text1->setEnabled(false);
    Text1->setGeometry(twipsRect(1500, 930, 2550, 330));
    cdtomp3 = tonvera::widgets::framedImageButton(this, "Frame1", twipsRect(4140, 930, 1020, 330), "cdtomp3", tr("Browse..."),
                                        tr("Browse..."));
    connect(cdtomp3, &QAbstractButton::clicked, this, &OptionsWindow::openBrowse);

    addRule("Image10", twipsRect(240, 1470, 4920, 15));

    picture(this, "Image1", tr("MP3 Encoder"), Words::Heading, twipsRect(240, 1620, 4920, 270));
    picture(this, "Image8", tr("Quality"), Words::Label, twipsRect(240, 1980, 2400, 270));
    picture(this, "Image9", tr("Bit Rate"), Words::Label, twipsRect(2760, 1980, 2400, 270));
    cmbQuality = new QComboBox(this);
    cmbQuality->setObjectName("cmbQuality");
    cmbQuality->addItems(settings::qualityEntries());
    cmbQuality->setCurrentIndex(-1);
    cmbQuality->setGeometry(twipsRect(240, 2280, 2400, 345));
    cmbQuality->setAccessibleName(tr("Quality"));
    cmbBitrate = new QComboBox(this);
    cmbBitrate->setObjectName("cmbBitrate");
    cmbBitrate->setEditable(true);
    cmbBitrate->setInsertPolicy(QComboBox::NoInsert);
    cmbBitrate->addItems(settings::bitrateEntries());
    cmbBitrate->setCurrentIndex(-1);
    cmbBitrate->setEditText(QStringLiteral("cmbBitrate"));
    cmbBitrate->setGeometry(twipsRect(2760, 2280, 2400, 345));
    cmbBitrate->setAccessibleName(tr("Bit Rate"));

    // Each check box with its picture label, in two columns.
    struct Flag {
        QCheckBox*& box;
        ImageButton*& label;
        const char* boxName;
        const char* labelName;
        QString text;
    } flags[] = {
        {chkCopyright, Image2, "chkCopyright", "Image2", tr("Copyrighted")},
        {chkOriginal, Image3, "chkOriginal", "Image3", tr("Original")},
        {chkPrivate, Image4, "chkPrivate", "Image4", tr("Private")},
        {chkCRC, Image5, "chkCRC", "Image5", tr("CRC")},
    };
    for (int i = 0; i < 4; ++i) {
        Flag& f = flags[i];
        const int left = i % 2 ? 2760 : 240, top = i < 2 ? 2820 : 3210;
        f.box = new QCheckBox(this);
        f.box->setObjectName(f.boxName);
        f.box->setAccessibleName(f.text);
        f.box->setGeometry(twipsRect(left, top + 30, 270, 270));
        f.label = new ImageButton(f.labelName, f.text, this, {}, f.text, Words::Label);
        f.label->setGeometry(twipsRect(left + 300, top, 1800, 330));
        f.label->setWordsAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        f.label->setFocusPolicy(Qt::NoFocus); // the box itself takes the focus
        connect(f.label, &QAbstractButton::clicked, f.box, &QAbstractButton::toggle);
    }

    Label13 = tonvera::widgets::framedImageButton(this, "Frame2", twipsRect(4110, 3960, 1050, 390), "Label13", tr("OK"),
                                        tr("OK"));
    connect(Label13, &QAbstractButton::clicked, this, &OptionsWindow::confirm);
    setDefaultImage(Label13);
    tonvera::widgets::confineDragToSurfaces(this);

}

void OptionsWindow::ReadSettings()
{
    useFolder(m_settingsFile.readFolder());
}

void OptionsWindow::setStartValues()
{
    remembered().encoder = settings::EncoderValues::startValues();
    showEncoderValues(remembered().encoder);
}

bool OptionsWindow::SaveSettings()
{
    QString whyNot;
    if (m_settingsFile.writeFolder(Text1->text(), &whyNot))
        return true;
    showMessage(whyNot + QLatin1Char('\n') + tr("The output folder %1 is used until Tonvera ends.").arg(Text1->text()));
    return false;
}

settings::EncoderValues OptionsWindow::encoderValues() const
{
    settings::EncoderValues v;
    v.qualityIndex = cmbQuality->currentIndex();
    v.bitrateText = cmbBitrate->currentText();
    v.copyright = chkCopyright->isChecked();
    v.original = chkOriginal->isChecked();
    v.private_ = chkPrivate->isChecked();
    v.crc = chkCRC->isChecked();
    return v;
}

void OptionsWindow::present()
{
    show();
    raise();
    activateWindow();
}

void OptionsWindow::useFolder(const QString& folder)
{
    remembered().strOutFolder = folder;
    Text1->setText(folder);
    emit outFolderChanged(folder);
}

void OptionsWindow::showMessage(const QString& text)
{
    QWidget* over = isVisible() || !parentWidget() ? this : parentWidget();
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Options"), text, QMessageBox::Ok, over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void OptionsWindow::confirm()
{
    const settings::EncoderValues chosen = encoderValues();
    if (!chosen.hasListedBitrate()) {
        showMessage(tr("The bit rate \"%1\" cannot be used. Choose one from the list or type one of its "
                       "numbers of kilobits per second (%2).")
                        .arg(chosen.bitrateText, settings::bitrateEntries().join(QStringLiteral(", "))));
        cmbBitrate->setFocus();
        return;
    }
    remembered().encoder = chosen;
    useFolder(Text1->text());
    hide();
    SaveSettings(); // a failure is reported over the owner; the choices hold for this run all the same
}

void OptionsWindow::reject()
{
    showRemembered();
    BorderlessWindow::reject();
}

void OptionsWindow::showEvent(QShowEvent* e)
{
    if (!e->spontaneous())
        showRemembered();
    BorderlessWindow::showEvent(e);
}

void OptionsWindow::showRemembered()
{
    Text1->setText(remembered().strOutFolder);
    showEncoderValues(remembered().encoder);
}

void OptionsWindow::showEncoderValues(const settings::EncoderValues& values)
{
    cmbQuality->setCurrentIndex(values.qualityIndex);
    const int entry = cmbBitrate->findText(values.bitrateText);
    cmbBitrate->setCurrentIndex(entry);
    if (entry < 0)
        cmbBitrate->setEditText(values.bitrateText);
    chkCopyright->setChecked(values.copyright);
    chkOriginal->setChecked(values.original);
    chkPrivate->setChecked(values.private_);
    chkCRC->setChecked(values.crc);
}

FolderChooser* OptionsWindow::browseWindow() const { return m_browse; }

void OptionsWindow::openBrowse()
{
    if (!m_browse) {
        m_browse = new FolderChooser(parentWidget() ? parentWidget() : this);
        connect(m_browse, &FolderChooser::folderChosen, this, &OptionsWindow::useFolder);
    }
    if (!m_browse->isVisible()) {
        m_browse->startAt(remembered().strOutFolder);
        m_browse->centreOn(this);
    }
    m_browse->show();
    m_browse->raise();
    m_browse->activateWindow();
}
