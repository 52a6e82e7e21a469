#include "settings/ui/OptionsWindow.h"

#include "settings/ui/FormatsDialog.h"
#include "settings/ui/LookupDialog.h"

#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "settings/OutputFolder.h"
#include "settings/AppState.h"
#include "settings/ui/FolderChooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QShowEvent>
#include <QSpinBox>

using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;
using tonvera::widgets::twipsRect;
using tonvera::widgets::Words;

namespace tonvera::settings {

namespace {

TextPicture* picture(QWidget* parent, const QString& name, const QString& text, Words kind, QRect place)
{
    auto* p = new TextPicture(name, text, kind, parent);
    p->setGeometry(place);
    tonvera::widgets::addDragSurface(p);
    return p;
}
} // namespace

OptionsWindow::OptionsWindow(AppState& state, QWidget* owner)
    : BorderlessWindow(QStringLiteral("options"), 5400, 4560, owner), m_state(state), m_settingsFile(state.programFolder())
{
    setWindowTitle(tr("Options"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    addTitleStrip(tr("Options"));

    picture(this, "Image6", tr("Destination Folder"), Words::Heading, twipsRect(240, 570, 4920, 270));
    picture(this, "Image7", tr("Output Folder:"), Words::Label, twipsRect(240, 930, 1260, 330));
    m_folder = new QLineEdit(defaultOutFolder(), this);
    m_folder->setObjectName("Text1");
    m_folder->setEnabled(false);
    m_folder->setGeometry(twipsRect(1500, 930, 2550, 330));
    m_browseButton = tonvera::widgets::framedImageButton(this, "Frame1", twipsRect(4140, 930, 1020, 330), "cdtomp3", tr("Browse..."),
                                        tr("Browse..."));
    connect(m_browseButton, &QAbstractButton::clicked, this, &OptionsWindow::openBrowse);

    addRule("Image10", twipsRect(240, 1470, 4920, 15));

    picture(this, "Image1", tr("MP3 Encoder"), Words::Heading, twipsRect(240, 1620, 4920, 270));
    picture(this, "Image8", tr("Quality"), Words::Label, twipsRect(240, 1980, 2400, 270));
    picture(this, "Image9", tr("Bit Rate"), Words::Label, twipsRect(2760, 1980, 2400, 270));
    m_quality = new QComboBox(this);
    m_quality->setObjectName("cmbQuality");
    m_quality->addItems(qualityEntries());
    m_quality->setCurrentIndex(-1);
    m_quality->setGeometry(twipsRect(240, 2280, 2400, 345));
    m_quality->setAccessibleName(tr("Quality"));
    m_bitrate = new QComboBox(this);
    m_bitrate->setObjectName("cmbBitrate");
    m_bitrate->setEditable(true);
    m_bitrate->setInsertPolicy(QComboBox::NoInsert);
    m_bitrate->addItems(bitrateEntries());
    m_bitrate->setCurrentIndex(-1);
    m_bitrate->setEditText(QStringLiteral("cmbBitrate"));
    m_bitrate->setGeometry(twipsRect(2760, 2280, 2400, 345));
    m_bitrate->setAccessibleName(tr("Bit Rate"));

    // Each check box with its picture label, in two columns.
    struct Flag {
        QCheckBox*& box;
        ImageButton*& label;
        const char* boxName;
        const char* labelName;
        QString text;
    } flags[] = {
        {m_copyright, m_copyrightLabel, "chkCopyright", "Image2", tr("Copyrighted")},
        {m_original, m_originalLabel, "chkOriginal", "Image3", tr("Original")},
        {m_private, m_privateLabel, "chkPrivate", "Image4", tr("Private")},
        {m_crc, m_crcLabel, "chkCRC", "Image5", tr("CRC")},
    };
    // One row of four; each label as wide as its words need.
    constexpr int lefts[] = {240, 1830, 3090, 4080}, labelWidths[] = {1260, 930, 660, 780};
    for (int i = 0; i < 4; ++i) {
        Flag& f = flags[i];
        const int left = lefts[i], top = 2820;
        f.box = new QCheckBox(this);
        f.box->setObjectName(f.boxName);
        f.box->setAccessibleName(f.text);
        f.box->setGeometry(twipsRect(left, top + 30, 270, 270));
        f.label = new ImageButton(f.labelName, f.text, this, {}, f.text, Words::Label);
        f.label->setGeometry(twipsRect(left + 300, top, labelWidths[i], 330));
        f.label->setWordsAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        f.label->setFocusPolicy(Qt::NoFocus); // the box itself takes the focus
        connect(f.label, &QAbstractButton::clicked, f.box, &QAbstractButton::toggle);
    }

    // How CD tracks are read, and the disc look-up's choices in a dialog of their own.
    picture(this, "imgReadMode", tr("Reading:"), Words::Label, twipsRect(240, 3210, 900, 330));
    m_readMode = new QComboBox(this);
    m_readMode->setObjectName("cmbReadMode");
    m_readMode->addItems({tr("Secure"), tr("Burst")});
    m_readMode->setGeometry(twipsRect(1200, 3210, 1080, 330));
    m_readMode->setAccessibleName(tr("Read mode"));
    m_readMode->setToolTip(tr("How CD tracks are read. Secure: verified by cdparanoia, each track read twice and "
                              "compared, re-read until the reads agree. Burst: each block read once, fastest."));
    picture(this, "imgReadOffset", tr("Offset:"), Words::Label, twipsRect(2370, 3210, 690, 330));
    m_readOffset = new QSpinBox(this);
    m_readOffset->setObjectName("spnReadOffset");
    m_readOffset->setRange(-ReadOptions::MaxOffsetSamples, ReadOptions::MaxOffsetSamples);
    m_readOffset->setGeometry(twipsRect(3060, 3210, 930, 330));
    m_readOffset->setAccessibleName(tr("Read offset in samples"));
    m_readOffset->setToolTip(tr("The drive's read offset in samples (-%1 to %1), as the AccurateRip drive list gives "
                                "it; 0 when unknown.").arg(ReadOptions::MaxOffsetSamples));
    m_lookupButton = tonvera::widgets::framedImageButton(this, "frameLookup", twipsRect(4080, 3210, 1080, 330), "cmdLookup",
                                                         tr("Disc look-up: MusicBrainz, gnudb, covers"), tr("Look-up..."));
    connect(m_lookupButton, &QAbstractButton::clicked, this, &OptionsWindow::openLookup);

    // Output names and loudness tags, in the two rows above and beside OK.
    picture(this, "imgNames", tr("Names:"), Words::Label, twipsRect(240, 3600, 900, 330));
    m_names = new QComboBox(this);
    m_names->setObjectName("cmbNames");
    m_names->setEditable(true);
    m_names->setInsertPolicy(QComboBox::NoInsert);
    m_names->addItems(offeredNameTemplates());
    m_names->setGeometry(twipsRect(1200, 3600, 2790, 330));
    m_names->setAccessibleName(tr("Names"));
    m_names->setToolTip(tr("Output names from tags and disc titles: %track% %title% %artist% %album% %albumartist% "
                           "%year% %genre%; a / makes folders. Empty: files keep their own names, CD tracks are "
                           "named %track% %title%."));
    picture(this, "imgReplayGain", tr("ReplayGain:"), Words::Label, twipsRect(240, 3990, 1260, 330));
    m_replayGain = new QComboBox(this);
    m_replayGain->setObjectName("cmbReplayGain");
    m_replayGain->addItems({tr("Off"), tr("Track"), tr("Album")});
    m_replayGain->setGeometry(twipsRect(1500, 3990, 1020, 330));
    m_replayGain->setAccessibleName(tr("ReplayGain"));
    m_keepTree = new QCheckBox(this);
    m_keepTree->setObjectName("chkKeepTree");
    m_keepTree->setAccessibleName(tr("Keep folder tree"));
    m_keepTree->setGeometry(twipsRect(2610, 4020, 270, 270));
    m_keepTreeLabel = new ImageButton("imgKeepTree", tr("Keep the sources' folder tree"), this, {}, tr("Keep folders"),
                                      Words::Label);
    m_keepTreeLabel->setGeometry(twipsRect(2910, 3990, 1170, 330));
    m_keepTreeLabel->setWordsAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_keepTreeLabel->setFocusPolicy(Qt::NoFocus);
    connect(m_keepTreeLabel, &QAbstractButton::clicked, m_keepTree, &QAbstractButton::toggle);

    // The qualities of the other targets, in a dialog of their own (the window's size is fixed).
    m_formatsButton = tonvera::widgets::framedImageButton(this, "frameFormats", twipsRect(4080, 3600, 1080, 330), "cmdFormats",
                                                          tr("Quality of every format: MP3, Ogg, WMA, FLAC, Opus, M4A"),
                                                          tr("Formats..."));
    connect(m_formatsButton, &QAbstractButton::clicked, this, &OptionsWindow::openFormats);
    m_ok = tonvera::widgets::framedImageButton(this, "Frame2", twipsRect(4110, 3960, 1050, 390), "Label13", tr("OK"),
                                        tr("OK"));
    connect(m_ok, &QAbstractButton::clicked, this, &OptionsWindow::confirm);
    setDefaultImage(m_ok);
    tonvera::widgets::confineDragToSurfaces(this);
    showRemembered();
}

void OptionsWindow::openLookup()
{
    auto* dialog = new LookupDialog(m_state.lookupOptions(), m_state.serviceOverrides().names(), this);
    openKeeping(dialog, [this, dialog](QString* whyNot) {
        m_state.setLookupOptions(dialog->options());
        return m_settingsFile.writeLookupOptions(dialog->options(), whyNot);
    }, tr("The look-up settings are used until Tonvera ends."));
}

void OptionsWindow::openFormats()
{
    auto* dialog = new FormatsDialog(m_state.targetQualities(), this);
    openKeeping(dialog, [this, dialog](QString* whyNot) {
        m_state.setTargetQualities(dialog->qualities());
        return m_settingsFile.writeQualities(dialog->qualities(), whyNot);
    }, tr("The chosen qualities are used until Tonvera ends."));
}

void OptionsWindow::openKeeping(QDialog* dialog, const std::function<bool(QString*)>& keep, const QString& forThisRun)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, keep, forThisRun] {
        QString whyNot;
        if (!keep(&whyNot))
            showMessage(whyNot + QLatin1Char('\n') + forThisRun);
    });
    dialog->open();
}

void OptionsWindow::setStartValues()
{
    m_state.setEncoderValues(EncoderValues::startValues());
    showEncoderValues(m_state.encoderValues());
}

bool OptionsWindow::saveSettings()
{
    QString whyNot;
    if (m_state.saveSettings(m_settingsFile, &whyNot))
        return true;
    showMessage(whyNot + QLatin1Char('\n') + tr("The output folder %1 is used until Tonvera ends.").arg(m_state.outputFolder()));
    return false;
}

NamingOptions OptionsWindow::namingOptions() const
{
    NamingOptions options;
    options.nameTemplate = m_names->currentText().trimmed();
    options.keepTree = m_keepTree->isChecked();
    options.replayGain = ReplayGainMode(qMax(0, m_replayGain->currentIndex()));
    return options;
}

ReadOptions OptionsWindow::readOptions() const
{
    ReadOptions options;
    options.secure = m_readMode->currentIndex() != 1;
    options.offsetSamples = m_readOffset->value();
    return options;
}

void OptionsWindow::showReadOptions(const ReadOptions& options)
{
    m_readMode->setCurrentIndex(options.secure ? 0 : 1);
    m_readOffset->setValue(options.offsetSamples);
}

void OptionsWindow::showNamingOptions(const NamingOptions& options)
{
    m_names->setEditText(options.nameTemplate);
    m_keepTree->setChecked(options.keepTree);
    m_replayGain->setCurrentIndex(int(options.replayGain));
}

EncoderValues OptionsWindow::encoderValues() const
{
    EncoderValues v;
    v.qualityIndex = m_quality->currentIndex();
    v.bitrateText = m_bitrate->currentText();
    v.copyright = m_copyright->isChecked();
    v.original = m_original->isChecked();
    v.private_ = m_private->isChecked();
    v.crc = m_crc->isChecked();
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
    m_state.setOutputFolder(folder);
    m_folder->setText(folder);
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
    const EncoderValues chosen = encoderValues();
    if (!chosen.hasListedBitrate()) {
        showMessage(tr("The bit rate \"%1\" cannot be used. Choose one from the list or type one of its "
                       "numbers of kilobits per second (%2).")
                        .arg(chosen.bitrateText, bitrateEntries().join(QStringLiteral(", "))));
        m_bitrate->setFocus();
        return;
    }
    m_state.setEncoderValues(chosen);
    m_state.setNamingOptions(namingOptions());
    m_state.setReadOptions(readOptions());
    useFolder(m_folder->text());
    hide();
    saveSettings(); // a failure is reported over the owner; the choices hold for this run all the same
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
    m_folder->setText(m_state.outputFolder());
    showEncoderValues(m_state.encoderValues());
    showNamingOptions(m_state.namingOptions());
    showReadOptions(m_state.readOptions());
}

void OptionsWindow::showEncoderValues(const EncoderValues& values)
{
    m_quality->setCurrentIndex(values.qualityIndex);
    const int entry = m_bitrate->findText(values.bitrateText);
    m_bitrate->setCurrentIndex(entry);
    if (entry < 0)
        m_bitrate->setEditText(values.bitrateText);
    m_copyright->setChecked(values.copyright);
    m_original->setChecked(values.original);
    m_private->setChecked(values.private_);
    m_crc->setChecked(values.crc);
}

FolderChooser* OptionsWindow::browseWindow() const { return m_browse; }

void OptionsWindow::openBrowse()
{
    if (!m_browse) {
        m_browse = new FolderChooser(parentWidget() ? parentWidget() : this);
        connect(m_browse, &FolderChooser::folderChosen, this, &OptionsWindow::useFolder);
    }
    if (!m_browse->isVisible()) {
        m_browse->startAt(m_state.outputFolder());
        m_browse->centreOn(this);
    }
    m_browse->show();
    m_browse->raise();
    m_browse->activateWindow();
}

QString OptionsWindow::folder() const { return m_folder->text(); }

} // namespace tonvera::settings
