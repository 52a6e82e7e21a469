#include "app/MainWindow.h"

#include "app/FormatMenu.h"
#include "app/AboutWindow.h"
#include "widgets/Modal.h"
#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "app/NoDriveDialog.h"
#include "app/modGeneral.h"
#include "convert/OutputNaming.h"
#include "convert/ui/ConversionProgressWindow.h"
#include "settings/ui/OptionsWindow.h"
#include "cd/CdConvert.h"
#include "cd/TrackList.h"
#include "cd/modErrHandler.h"
#include "cd/ui/RipProgressWindows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QAction>
#include <QTimer>

using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;
using tonvera::widgets::twips;
using tonvera::widgets::twipsRect;
using tonvera::widgets::Words;

namespace {
constexpr int ToolbarTop = 410;    // twips: the toolbar runs from the title strip to the lists
constexpr int PanelLine = 6600;    // twips: the line between the lists and the bottom panel
constexpr int PanelDivider = 3480; // twips: the line between the drive list and the mode controls

int groupIndex(const modes::SourceGroup& group) { return int(&group - modes::SourceGroups.data()); }

} // namespace

MainWindow::MainWindow(QWidget* parent) : BorderlessWindow(QStringLiteral("Form1"), 7605, 8235, parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Tonvera"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());

    txtOutPath = new QLineEdit(this);
    txtOutPath->setObjectName(QStringLiteral("txtOutPath"));
    txtOutPath->hide();

    buildTitleStrip();
    buildToolbar();
    buildLists();
    buildModePictures();
    buildBottomPanel();
    buildMenus();

    tonvera::widgets::confineDragToSurfaces(this);
    closesFormatMenusOnClick(this);
    centreOn(nullptr);
}

MainWindow::~MainWindow()
{
    for (QPointer<FormatMenu>& menu : m_menus)
        delete menu.data();
}

// ---- layout ---------------------------------------------------------------------------------------------

void MainWindow::buildTitleStrip()
{
    QFrame* strip = addTitleStrip(QStringLiteral("Tonvera Audio Converter"), false, QStringLiteral("Frame2"),
                                  QStringLiteral("Image8"));
    titlePicture()->setIcon(QStringLiteral(":/icons/logo.svg"));
    titlePicture()->setGeometry(twips(120), 0, twips(4200), strip->height());
    closesFormatMenusOnClick(strip);
    closesFormatMenusOnClick(titlePicture());

    const int side = strip->height() - twips(120);
    const int top = twips(60);
    Image13 = new ImageButton(QStringLiteral("Image13"), tr("Exit"), strip, QStringLiteral(":/chrome/close.svg"));
    Image13->setGeometry(width() - side - twips(90), top, side, side);
    ImgTopMinimize2 = new ImageButton(QStringLiteral("ImgTopMinimize2"), tr("Minimize"), strip,
                                      QStringLiteral(":/chrome/minimize.svg"));
    ImgTopMinimize2->setGeometry(Image13->x() - side - twips(75), top, side, side);
    ImgMinimizeTop1 = new ImageButton(QStringLiteral("ImgMinimizeTop1"), tr("Minimize"), strip, {}, tr("Minimize"),
                                      Words::Label);
    ImgMinimizeTop1->setGeometry(ImgTopMinimize2->x() - twips(900), top, twips(870), side);
    ImgHelpTop = new ImageButton(QStringLiteral("ImgHelpTop"), tr("Help"), strip, {}, tr("Help"), Words::Label);
    ImgHelpTop->setGeometry(ImgMinimizeTop1->x() - twips(600), top, twips(570), side);

    connect(Image13, &QAbstractButton::clicked, this, &MainWindow::ExitProgram);
    connect(ImgMinimizeTop1, &QAbstractButton::clicked, this, &MainWindow::Minimize);
    connect(ImgTopMinimize2, &QAbstractButton::clicked, this, &MainWindow::Minimize);
    // Help: the help file with its viewer, then CloseFormatMenus (wired with the help viewer).
    connect(ImgHelpTop, &QAbstractButton::clicked, this, &MainWindow::CloseFormatMenus);
    tonvera::widgets::confineDragToSurfaces(strip);
}

void MainWindow::buildToolbar()
{
    struct Tool {
        ImageButton** icon;
        const char* iconName;
        const char* iconTip;
        const char* svg;
        ImageButton** words;
        const char* wordsName;
        const char* wordsTip;
        const char* text;
    };
    const Tool tools[] = {
        {&Image2, "Image2", "Start Convert", "convert", &Label5, "Label5", "Start Convert", "Convert"},
        {&Image5, "Image5", "Options", "options", &Label6, "Label6", "Options", "Options"},
        {&Image3, "Image3", "Check All", "checkall", &Label8, "Label8", "Check All", "Check All"},
        {&Image4, "Image4", "Uncheck All", "uncheckall", &Label9, "Label9", "UnCheck All", "Uncheck"},
        {&Image6, "Image6", "ID3v2 Tag Editor", "tags", &Label10, "Label10", "ID3v2 Tag Editor", "Tag Editor"},
        {&Image17, "Image17", "Audio Transform", "transform", &Image16, "Image16", "Audio Transform", "Transform"},
        {&Picture3, "Picture3", "Player", "player", &Image20, "Image20", "Player", "Player"},
        {&Image1, "Image1", "About Us", "about", &Label11, "Label11", "About us", "About"},
        {&Image7, "Image7", "Help", "help", &Label7, "Label7", "Help", "Help"},
    };
    const int slot = (7605 - 2 * 120) / int(std::size(tools));
    QFont small = tonvera::widgets::fontFor(Words::Label);
    small.setPointSizeF(7.5);
    int left = 120;
    for (const Tool& t : tools) {
        *t.icon = new ImageButton(QString::fromLatin1(t.iconName), tr(t.iconTip), this,
                                  QStringLiteral(":/icons/%1.svg").arg(QLatin1String(t.svg)));
        (*t.icon)->setGeometry(twipsRect(left + (slot - 360) / 2, ToolbarTop + 45, 360, 360));
        *t.words = new ImageButton(QString::fromLatin1(t.wordsName), tr(t.wordsTip), this, {}, tr(t.text), Words::Label);
        (*t.words)->setFont(small);
        (*t.words)->setGeometry(twipsRect(left, ToolbarTop + 420, slot, 225));
        left += slot;
    }

    // What each pair runs. The tools of the other subsystems are connected here as they land; every
    // action but Audio Transform ends with CloseFormatMenus.
    auto onBoth = [this](ImageButton* icon, ImageButton* words, auto action) {
        connect(icon, &QAbstractButton::clicked, this, action);
        connect(words, &QAbstractButton::clicked, this, action);
    };
    connect(Image2, &QAbstractButton::clicked, this, &MainWindow::BeginConvert);
    connect(Label5, &QAbstractButton::clicked, this, [this] { BeginConvert(); CloseFormatMenus(); });
    onBoth(Image5, Label6, [this] { showOptions(); CloseFormatMenus(); });
    onBoth(Image3, Label8, [this] { CheckAll(); CloseFormatMenus(); });
    onBoth(Image4, Label9, [this] { UncheckAll(); CloseFormatMenus(); });
    onBoth(Image6, Label10, [this] { /* tag editor frmID3v2, modal */ CloseFormatMenus(); });
    // Image17, Image16: hide MainWindow, then show the transform workbench (format menus stay open).
    onBoth(Picture3, Image20, [this] { /* OpenPlayer */ CloseFormatMenus(); });
    onBoth(Image1, Label11, [this] {
        AboutWindow window(this);
        tonvera::widgets::showModal(&window);
        CloseFormatMenus();
    });
    // Image7 opens the help file, Label7 the help viewer's search; both then CloseFormatMenus.
    onBoth(Image7, Label7, [this] { CloseFormatMenus(); });
}

void MainWindow::buildLists()
{
    auto makeList = [this](const char* name, const QStringList& headers, const QList<int>& widths) {
        auto* list = new QTreeWidget(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setGeometry(twipsRect(120, 1080, 7335, 5445));
        list->setHeaderLabels(headers);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->header()->setStretchLastSection(true);
        list->header()->setSectionsMovable(false);
        for (int c = 0; c < widths.size(); ++c)
            list->setColumnWidth(c, twips(widths[c]));
        closesFormatMenusOnClick(list->viewport());
        return list;
    };
    audiolist = makeList("audiolist", {tr("File Name / Track"), tr("Track Time")}, {4800});
    audiolist->setSelectionMode(QAbstractItemView::SingleSelection);
    lvConvert = makeList("lvConvert", {tr("Source File"), tr("File Length"), tr("FileName")}, {3750, 1380});
    lvConvert->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvConvert->hide();
}

void MainWindow::buildModePictures()
{
    auto* picture1 = new QFrame(this);
    picture1->setObjectName(QStringLiteral("Picture1"));
    picture1->setGeometry(twipsRect(5520, 6120, 1575, 255));
    lblAction = new TextPicture(QStringLiteral("lblAction"), tr("CD to MP3"), Words::Heading, picture1,
                                Qt::AlignCenter);
    lblAction->setGeometry(picture1->rect());
    closesFormatMenusOnClick(picture1);

    auto badge = [this](const QString& name, const QString& words, const QRect& place) {
        auto* picture = new TextPicture(name, words, Words::Button, this, Qt::AlignCenter);
        picture->setGeometry(place);
        picture->setBackground(QColor(0x08, 0x08, 0x08), QColor(0x6A, 0x6A, 0x6A));
        closesFormatMenusOnClick(picture);
        return picture;
    };
    picCDtoMP3 = badge(QStringLiteral("picCDtoMP3"), tr("CD to MP3"), twipsRect(5640, 6120, 1455, 255));
    picCDtoWAV = badge(QStringLiteral("picCDtoWAV"), tr("CD to WAV"), twipsRect(5640, 6120, 1455, 255));
    picCDtoWAV->hide();
    tonvera::widgets::addDragSurface(picCDtoMP3);
    tonvera::widgets::addDragSurface(picCDtoWAV);

    for (const modes::FileMode& mode : modes::FileModes) {
        badge(QString::fromLatin1(mode.indicator), modes::modeWords(mode),
              twipsRect(5160, 6120, mode.indicatorWidth, 255))
            ->hide();
        // The hint lies on the empty file list: clicks and drops pass through it to the list.
        auto* hint = new TextPicture(QString::fromLatin1(mode.dropHint), modes::dropHintWords(mode), Words::Label,
                                     this, Qt::AlignCenter);
        hint->setColour(tonvera::widgets::Dim);
        hint->setGeometry(twipsRect(2640, 3360, 2535, 495));
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        hint->hide();
    }
}

void MainWindow::buildBottomPanel()
{
    auto picture = [this](const char* name, const QString& words, Words kind, const QRect& place) {
        auto* p = new TextPicture(QString::fromLatin1(name), words, kind, this);
        p->setGeometry(place);
        tonvera::widgets::addDragSurface(p);
        closesFormatMenusOnClick(p);
        return p;
    };
    picture("Image9", tr("CD Drive"), Words::Heading, twipsRect(120, 6690, 3240, 255));
    picture("Image14", tr("F1 - Help"), Words::Label, twipsRect(120, 7500, 3240, 255));
    picture("Image15", tr("F2 - Change File Name"), Words::Label, twipsRect(120, 7770, 3240, 255));
    picture("Image10", tr("CD Conversions"), Words::Heading, twipsRect(3600, 6690, 3855, 255));
    picture("Image11", tr("Audio Conversions"), Words::Heading, twipsRect(3600, 7410, 3855, 255));

    DriveList = new QComboBox(this);
    DriveList->setObjectName(QStringLiteral("DriveList"));
    DriveList->setEditable(false);
    DriveList->setGeometry(twipsRect(120, 6990, 3240, 375));
    DriveList->setToolTip(tr("CD drive"));
    DriveList->setAccessibleName(tr("CD drive"));

    // The bottom panel's buttons: black frames holding one image button each; a click on the frame's
    // edge closes the format menus like any passive part.
    auto framed = [this](const char* frameName, const QRect& place, const char* name, const QString& tip,
                         const QString& words) {
        ImageButton* button = tonvera::widgets::framedImageButton(this, QString::fromLatin1(frameName), place,
                                                        QString::fromLatin1(name), tip, words);
        closesFormatMenusOnClick(button->parentWidget());
        return button;
    };
    auto box = [this](const char* name, const QString& caption, const QRect& place) {
        auto* check = new QCheckBox(caption, this);
        check->setObjectName(QString::fromLatin1(name));
        check->setGeometry(place);
        check->setAccessibleName(caption);
        return check;
    };
    optMP3 = box("optMP3", tr("MP3"), twipsRect(3960, 7095, 255, 255));
    optMP3->setChecked(true);
    cdtomp3 = framed("Frame4", twipsRect(4200, 6990, 1320, 375), "cdtomp3", tr("Convert CD to MP3"),
                     tr("CD \u00BB MP3"));
    Check4 = box("Check4", tr("WAV"), twipsRect(5640, 7095, 255, 255));
    cdtowav = framed("Frame5", twipsRect(5880, 6990, 1320, 375), "cdtowav", tr("Convert CD to WAV"),
                     tr("CD \u00BB WAV"));

    connect(cdtomp3, &QAbstractButton::clicked, this, [this] { SelectCdMode(QString::fromLatin1(modes::CdToMp3)); });
    connect(cdtowav, &QAbstractButton::clicked, this, [this] { SelectCdMode(QString::fromLatin1(modes::CdToWav)); });
    // toggled runs on every change of value, from a click or from code.
    connect(optMP3, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked)
            SelectCdMode(QString::fromLatin1(modes::CdToMp3));
        else
            CloseFormatMenus();
    });
    connect(Check4, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked)
            SelectCdMode(QString::fromLatin1(modes::CdToWav));
        else
            CloseFormatMenus();
    });

    for (const modes::SourceGroup& group : modes::SourceGroups) {
        ImageButton* button = framed(group.frame, twipsRect(group.frameLeft, 7680, 870, 375), group.button,
                                     tr(group.tooltip), QStringLiteral("%1 TO").arg(QLatin1String(group.name)));
        formatButtons[groupIndex(group)] = button;
        const QString name = QString::fromLatin1(group.name);
        connect(button, &QAbstractButton::clicked, this, [this, name] { ShowFormatMenu(name); });
    }
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    BorderlessWindow::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(0x3A, 0x3A, 0x3A));
    p.drawLine(twips(120), twips(PanelLine), width() - twips(120), twips(PanelLine));
    p.drawLine(twips(PanelDivider), twips(PanelLine + 90), twips(PanelDivider), height() - twips(150));
}

// ---- start-up and shutdown -----------------------------------------------------------------------------

void MainWindow::Form_Load(bool askForMissingDrive)
{
    modGeneral::strMode = QString::fromLatin1(modes::CdToMp3);
    modGeneral::strAppPath = modGeneral::programFolder();
    ReadSettings();
    // The window refuses resizing by its fixed size; modGeneral::MainWindowProcPassesOn keeps the rule.
    // The remembered encoder options get their first values, which the options window selects
    // (quality "Normal", bitrate "160").
    m_options->setStartValues();
    modErrHandler::SetUnhandledExceptionFilter(true);
    QDir::setCurrent(modGeneral::strAppPath);
    DriveList->clear();
    DriveList->addItems(tonvera::cd::DriveListEntries());
    SelectFirstDrive(askForMissingDrive);
    // txtOutPath already holds the options window's folder and follows it (ReadSettings), so CD
    // extraction and file conversion share one folder, also when start-up ended at NoDriveDialog.
}

bool MainWindow::SelectFirstDrive(bool askForMissingDrive)
{
    if (DriveList->count() == 0) {
        if (!askForMissingDrive)
            return false;
        NoDriveDialog window(this);
        tonvera::widgets::showModal(&window);
        return false;
    }
    DriveList->setCurrentIndex(0);
    DriveList_Click();
    return true;
}

void MainWindow::ReadSettings()
{
    if (!m_options) {
        m_options = new OptionsWindow(modGeneral::strAppPath, this);
        connect(m_options, &OptionsWindow::outFolderChanged, txtOutPath, &QLineEdit::setText);
    }
    m_options->ReadSettings();
}

void MainWindow::showOptions()
{
    if (!m_options)
        ReadSettings();
    m_options->present();
}

void MainWindow::ExitProgram()
{
    if (m_ending)
        return;
    m_ending = true;
    modErrHandler::SetUnhandledExceptionFilter(false);
    // The help viewer is closed here (wired with the help viewer).
    auto* frmdummy = new QObject(QCoreApplication::instance());
    frmdummy->setObjectName(QStringLiteral("frmdummy"));
    auto* timer1 = new QTimer(frmdummy);
    timer1->setObjectName(QStringLiteral("Timer1"));
    timer1->setInterval(300);
    timer1->setSingleShot(true);
    timer1->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    connect(timer1, &QTimer::timeout, frmdummy, [self = QPointer<MainWindow>(this), frmdummy] {
        if (self) {
            // A running conversion or extraction stops after its block, as on Cancel.
            if (self->m_progress)
                self->m_progress->close();
            if (self->m_cdRunning)
                modGeneral::flgStop = true;
            self->m_unloading = true;
            self->hide();
            emit self->unloaded();
        }
        frmdummy->deleteLater();
        modGeneral::EndProgram();
    });
    timer1->start();
    CloseFormatMenus();
}

void MainWindow::Minimize()
{
    showMinimized();
    CloseFormatMenus();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window system's close command ends the program the same way as the Exit image.
    if (m_unloading) {
        event->accept();
        return;
    }
    event->ignore();
    ExitProgram();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) { // the main window does not close on Escape
        event->accept();
        return;
    }
    BorderlessWindow::keyPressEvent(event);
}

// ---- modes ---------------------------------------------------------------------------------------------

void MainWindow::SelectCdMode(const QString& code)
{
    const bool toMp3 = code == QLatin1String(modes::CdToMp3);
    {
        // Their toggled handlers would run this again.
        const QSignalBlocker mp3(optMP3), wav(Check4);
        (toMp3 ? optMP3 : Check4)->setChecked(true);
        (toMp3 ? Check4 : optMP3)->setChecked(false);
    }
    modGeneral::strMode = code;
    if (m_options)
        txtOutPath->setText(m_options->Text1->text());
    lblAction->setText(toMp3 ? tr("CD to MP3") : tr("CD to WAV"));
    ShowTrackView();
    picCDtoMP3->setVisible(toMp3);
    picCDtoWAV->setVisible(!toMp3);
    CloseFormatMenus();
}

void MainWindow::ShowTrackView()
{
    audiolist->show();
    lvConvert->hide();
    for (const modes::FileMode& mode : modes::FileModes) {
        findChild<QWidget*>(QString::fromLatin1(mode.indicator))->hide();
        findChild<QWidget*>(QString::fromLatin1(mode.dropHint))->hide();
    }
}

void MainWindow::SelectFileMode(const QString& code)
{
    if (!ShowFileMode(code))
        return;
    mnuAddFile_click();
    CloseFormatMenus();
}

bool MainWindow::ShowFileMode(const QString& code)
{
    const modes::FileMode* chosen = modes::fileMode(code);
    if (!chosen)
        return false;
    modGeneral::strMode = code;
    optMP3->setChecked(false);
    Check4->setChecked(false);
    for (const modes::FileMode& mode : modes::FileModes) {
        findChild<QWidget*>(QString::fromLatin1(mode.indicator))->setVisible(&mode == chosen);
        findChild<QWidget*>(QString::fromLatin1(mode.dropHint))->setVisible(&mode == chosen);
    }
    audiolist->hide();
    lvConvert->show();
    picCDtoMP3->hide();
    picCDtoWAV->hide();
    mnuRemoveAll_click();
    return true;
}

void MainWindow::ShowFormatMenu(const QString& groupName)
{
    const modes::SourceGroup* group = modes::sourceGroupByName(groupName);
    if (!group)
        return;
    QPointer<FormatMenu>& menu = m_menus[groupIndex(*group)];
    if (!menu) {
        menu = new FormatMenu(*group);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu, &FormatMenu::modeChosen, this, &MainWindow::SelectFileMode);
    }
    menu->move(pos() + QPoint(twips(group->menuOffsetLeft), twips(6850)));
    menu->show();
    menu->raise();
    for (QPointer<FormatMenu>& other : m_menus)
        if (other && other != menu) {
            other->close();
            other = nullptr;
        }
}

void MainWindow::CloseFormatMenus()
{
    for (QPointer<FormatMenu>& menu : m_menus)
        if (menu) {
            menu->close(); // deletes it later (WA_DeleteOnClose): it may be inside its own click
            menu = nullptr;
        }
}

FormatMenu* MainWindow::formatMenu(const QString& group) const
{
    const modes::SourceGroup* g = modes::sourceGroupByName(group);
    return g ? m_menus[groupIndex(*g)].data() : nullptr;
}

void MainWindow::closesFormatMenusOnClick(QWidget* widget)
{
    if (widget != this)
        widget->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        CloseFormatMenus();
    if (listEvent(watched, event))
        return true;
    return BorderlessWindow::eventFilter(watched, event);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    CloseFormatMenus();
    BorderlessWindow::mousePressEvent(event);
}

// ---- Start Convert -------------------------------------------------------------------------------------

void MainWindow::StartConvert()
{
    if (m_cdRunning)
        return;
    modGeneral::flgStop = false;
    modGeneral::flgDeleteFile = false;
    if (!modes::isCdMode(modGeneral::strMode)) {
        // The CD branch makes (and reports) its output folder itself, in the CD engine.
        QString why;
        if (!tonvera::convert::createOutputFolder(txtOutPath->text(), &why)) {
            QMessageBox box(QMessageBox::Warning, tr("Tonvera"),
                            txtOutPath->text().isEmpty() ? tr("No output folder is set. Choose one in the Options.")
                                                         : tr("The output folder cannot be used: %1").arg(why),
                            QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("outputFolderError"));
            tonvera::widgets::showModal(&box);
            return;
        }
        ConvertListedFiles();
        return;
    }
    std::vector<tonvera::cd::TrackRow> rows;
    for (int i = 0; i < audiolist->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = audiolist->topLevelItem(i);
        rows.push_back({item->text(0), item->text(1), item->checkState(0) == Qt::Checked});
    }
    const settings::EncoderValues encoder = m_options ? m_options->encoderValues() : settings::EncoderValues{};
    RipProgressWindows windows(this);
    // Events run between blocks: the drive (and with it the disc being read) stays as it is meanwhile.
    m_cdRunning = true;
    DriveList->setEnabled(false);
    tonvera::cd::StartCdConvert(rows, optMP3->isChecked(), encoder, txtOutPath->text(), windows);
    DriveList->setEnabled(true);
    m_cdRunning = false;
}

ConversionProgressWindow* MainWindow::conversionWindow() const { return m_progress.data(); }

void MainWindow::ConvertListedFiles()
{
    bool anyChecked = false;
    for (int i = 0; i < lvConvert->topLevelItemCount() && !anyChecked; ++i)
        anyChecked = lvConvert->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (!anyChecked)
        return;
    if (m_progress && m_progress->isVisible())
        return; // shown already: its job converts every checked row
    m_progress = new ConversionProgressWindow(lvConvert, [] { return modGeneral::strMode; }, [this] { return txtOutPath->text(); }, this);
    m_progress->show();
}

void MainWindow::DriveList_Click()
{
    audiolist->clear();
    for (const tonvera::cd::TrackRow& row : tonvera::cd::RefillTrackList(DriveList->currentIndex())) {
        auto* item = new QTreeWidgetItem(audiolist, {row.text, row.lengthText});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    CloseFormatMenus();
}

void MainWindow::BeginConvert()
{
    StartConvert();
    CloseFormatMenus();
}
