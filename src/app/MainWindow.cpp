#include "app/MainWindow.h"

#include "app/FormatMenu.h"
#include "app/ModeControls.h"
#include "app/AboutWindow.h"
#include "widgets/Modal.h"
#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "app/NoDriveDialog.h"
#include "app/HelpWindow.h"
#include "tools/player/ui/MediaPlayerWindow.h"
#include "tools/tags/ui/TagEditorWindow.h"
#include "tools/transform/ui/TransformWindow.h"
#include "cd/ui/CdPlayerWindow.h"
#include "cd/ui/NoAudioCdDialog.h"
#include "convert/OutputNaming.h"
#include "convert/ConversionJob.h"
#include "convert/ui/ConversionProgressWindow.h"
#include "convert/ui/MirrorWindow.h"
#include "settings/ui/OptionsWindow.h"
#include "cd/CdConvert.h"
#include "cd/RipLog.h"
#include "components/shell/OpenUrl.h"
#include "cd/TrackList.h"
#include "cd/RipLog.h"
#include "metadata/ui/ReleaseChooser.h"
#include "cd/FaultGuard.h"
#include "cd/ui/CdRunWindows.h"
#include "cd/ui/VerifyWindow.h"
#include "settings/AppState.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QAction>
#include <QTimer>

namespace tonvera::app {

using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;
using tonvera::widgets::twips;
using tonvera::widgets::twipsRect;
using tonvera::widgets::Words;

namespace {
constexpr int ToolbarTop = 410;    // twips: the toolbar runs from the title strip to the lists
constexpr int PanelLine = 6600;    // twips: the line between the lists and the bottom panel
constexpr int PanelDivider = 3480; // twips: the line between the drive list and the mode controls

constexpr int ModePicturesTop = 6120; // twips: the mode pictures and the mode label, below the lists
// twips: the track list's name and time columns, narrowed to what they hold after a rip
constexpr int TrackNameWidth = 3700, TrackTimeWidth = 1300;

} // namespace

MainWindow::MainWindow(settings::AppState& state, QWidget* parent)
    : BorderlessWindow(QStringLiteral("Form1"), 7605, 8235, parent), m_state(state)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Tonvera"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());


    buildTitleStrip();
    buildToolbar();
    buildLists();
    buildModePictures();
    buildBottomPanel();
    buildMenus();

    tonvera::widgets::confineDragToSurfaces(this);
    closesFormatMenusOnClick(this);
    centreOn(nullptr);
    requireModePictureNames();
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
    m_exitButton = new ImageButton(QStringLiteral("Image13"), tr("Exit"), strip, QStringLiteral(":/chrome/close.svg"));
    m_exitButton->setGeometry(width() - side - twips(90), top, side, side);
    m_minimizeIcon = new ImageButton(QStringLiteral("ImgTopMinimize2"), tr("Minimize"), strip,
                                      QStringLiteral(":/chrome/minimize.svg"));
    m_minimizeIcon->setGeometry(m_exitButton->x() - side - twips(75), top, side, side);
    m_minimizeWords = new ImageButton(QStringLiteral("ImgMinimizeTop1"), tr("Minimize"), strip, {}, tr("Minimize"),
                                      Words::Label);
    m_minimizeWords->setGeometry(m_minimizeIcon->x() - twips(900), top, twips(870), side);
    m_titleHelp = new ImageButton(QStringLiteral("ImgHelpTop"), tr("Help"), strip, {}, tr("Help"), Words::Label);
    m_titleHelp->setGeometry(m_minimizeWords->x() - twips(600), top, twips(570), side);

    connect(m_exitButton, &QAbstractButton::clicked, this, &MainWindow::exitProgram);
    connect(m_minimizeWords, &QAbstractButton::clicked, this, &MainWindow::minimize);
    connect(m_minimizeIcon, &QAbstractButton::clicked, this, &MainWindow::minimize);
    // Help: the help viewer on its contents, then the format menus close.
    connect(m_titleHelp, &QAbstractButton::clicked, this, [this] { showHelp(); closeFormatMenus(); });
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
        {&m_convertIcon, "Image2", "Start Convert", "convert", &m_convertWords, "Label5", "Start Convert", "Convert"},
        {&m_optionsIcon, "Image5", "Options", "options", &m_optionsWords, "Label6", "Options", "Options"},
        {&m_checkAllIcon, "Image3", "Check All", "checkall", &m_checkAllWords, "Label8", "Check All", "Check All"},
        {&m_uncheckAllIcon, "Image4", "Uncheck All", "uncheckall", &m_uncheckAllWords, "Label9", "UnCheck All", "Uncheck"},
        {&m_tagsIcon, "Image6", "ID3v2 Tag Editor", "tags", &m_tagsWords, "Label10", "ID3v2 Tag Editor", "Tag Editor"},
        {&m_transformIcon, "Image17", "Audio Transform", "transform", &m_transformWords, "Image16", "Audio Transform", "Transform"},
        {&m_playerIcon, "Picture3", "Player", "player", &m_playerWords, "Image20", "Player", "Player"},
        {&m_aboutIcon, "Image1", "About Us", "about", &m_aboutWords, "Label11", "About us", "About"},
        {&m_helpIcon, "Image7", "Help", "help", &m_helpWords, "Label7", "Help", "Help"},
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

    // What each pair runs; every action but Audio Transform ends by closing the format menus.
    auto onBoth = [this](ImageButton* icon, ImageButton* words, auto action) {
        connect(icon, &QAbstractButton::clicked, this, action);
        connect(words, &QAbstractButton::clicked, this, action);
    };
    connect(m_convertIcon, &QAbstractButton::clicked, this, &MainWindow::convertAndCloseMenus);
    connect(m_convertWords, &QAbstractButton::clicked, this, [this] { convertAndCloseMenus(); closeFormatMenus(); });
    onBoth(m_optionsIcon, m_optionsWords, [this] { showOptions(); closeFormatMenus(); });
    onBoth(m_checkAllIcon, m_checkAllWords, [this] { checkAll(); closeFormatMenus(); });
    onBoth(m_uncheckAllIcon, m_uncheckAllWords, [this] { uncheckAll(); closeFormatMenus(); });
    onBoth(m_tagsIcon, m_tagsWords, [this] { openTagEditor(); });
    // Audio Transform: the main window hides, the workbench shows (not modal, without owner); the
    // workbench's Close brings the main window back. Format menus stay open.
    onBoth(m_transformIcon, m_transformWords, [this] { openTransform(); });
    onBoth(m_playerIcon, m_playerWords, [this] { openPlayer(); });
    onBoth(m_aboutIcon, m_aboutWords, [this] {
        AboutWindow window(this);
        tonvera::widgets::showModal(&window);
        closeFormatMenus();
    });
    // Image7 opens the help viewer on its contents, Label7 on its search; both then close the format menus.
    connect(m_helpIcon, &QAbstractButton::clicked, this, [this] { showHelp(); closeFormatMenus(); });
    connect(m_helpWords, &QAbstractButton::clicked, this, [this] { showHelpSearch(); closeFormatMenus(); });
}

void MainWindow::buildLists()
{
    // The lists end above the mode pictures, which would otherwise cover their last rows.
    auto makeList = [this](const char* name, QAbstractItemModel* model, const QList<int>& widths) {
        auto* list = new QTreeView(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setModel(model);
        list->setGeometry(twipsRect(120, 1080, 7335, ModePicturesTop - 60 - 1080));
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
    m_tracks = new TrackListModel({{tr("File Name / Track"), &cd::TrackRow::text},
                                   {tr("Track Time"), &cd::TrackRow::lengthText},
                                   {tr("Result"), &cd::TrackRow::result}},
                                  this);
    m_trackList = makeList("audiolist", m_tracks, {TrackNameWidth, TrackTimeWidth});
    m_trackList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_viewLog = new QAction(tr("View log"), this);
    m_viewLog->setObjectName(QStringLiteral("actViewLog"));
    m_viewLog->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_viewLog->setEnabled(false);
    connect(m_viewLog, &QAction::triggered, this, &MainWindow::viewRipLog);
    addAction(m_viewLog);
    m_trackList->addAction(m_viewLog);
    // An earlier rip checked again (and repaired) in a window of its own; one at a time.
    m_verifyFolder = new QAction(tr("Verify folder..."), this);
    m_verifyFolder->setObjectName(QStringLiteral("actVerifyFolder"));
    m_verifyFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(m_verifyFolder, &QAction::triggered, this, [this] {
        if (!m_verify)
            m_verify = cd::VerifyWindow::chooseAndStart(this, m_state);
        else
            m_verify->activateWindow();
    });
    addAction(m_verifyFolder);
    m_trackList->addAction(m_verifyFolder);
    m_files = new FileListModel({{tr("Source File"), &FileRow::path},
                                 {tr("File Length"), &FileRow::lengthText},
                                 {tr("FileName"), &FileRow::fileName}},
                                this);
    m_fileList = makeList("lvConvert", m_files, {3750, 1380});
    m_fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_fileList->hide();
}

void MainWindow::buildModePictures()
{
    auto* modeLabelBox = new QFrame(this);
    modeLabelBox->setObjectName(QStringLiteral("Picture1"));
    modeLabelBox->setGeometry(twipsRect(5520, ModePicturesTop, 1575, 255));
    m_modeLabel = new TextPicture(QStringLiteral("lblAction"), tr("CD to MP3"), Words::Heading, modeLabelBox,
                                Qt::AlignCenter);
    m_modeLabel->setGeometry(modeLabelBox->rect());
    closesFormatMenusOnClick(modeLabelBox);

    auto badge = [this](const QString& name, const QString& words, const QRect& place) {
        auto* picture = new TextPicture(name, words, Words::Button, this, Qt::AlignCenter);
        picture->setGeometry(place);
        picture->setBackground(QColor(0x08, 0x08, 0x08), QColor(0x6A, 0x6A, 0x6A));
        closesFormatMenusOnClick(picture);
        return picture;
    };
    m_cdToMp3Picture = badge(QStringLiteral("picCDtoMP3"), tr("CD to MP3"), twipsRect(5640, ModePicturesTop, 1455, 255));
    m_cdToWavPicture = badge(QStringLiteral("picCDtoWAV"), tr("CD to WAV"), twipsRect(5640, ModePicturesTop, 1455, 255));
    m_cdToWavPicture->hide();
    // What the disc look-up found (or why it found nothing), beside the mode pictures under the track list.
    m_discInfo = new TextPicture(QStringLiteral("lblDiscInfo"), QString(), Words::Label, this);
    m_discInfo->setGeometry(twipsRect(120, ModePicturesTop, 5400, 255));
    tonvera::widgets::addDragSurface(m_discInfo);
    connect(&m_lookup, &JobRunner::finished, this, &MainWindow::discLookedUp);
    tonvera::widgets::addDragSurface(m_cdToMp3Picture);
    tonvera::widgets::addDragSurface(m_cdToWavPicture);

    for (const modes::FileMode& mode : modes::FileModes) {
        const ModePictures names = picturesOf(mode);
        ModePictureWidgets& pictures = m_modePictures[modes::indexOf(mode)];
        pictures.indicator = badge(names.indicator, modeWords(mode),
                                   twipsRect(5160, ModePicturesTop, names.indicatorWidth, 255));
        pictures.indicator->hide();
        // The hint lies on the empty file list: clicks and drops pass through it to the list.
        pictures.dropHint = new TextPicture(names.dropHint, dropHintWords(mode), Words::Label, this, Qt::AlignCenter);
        pictures.dropHint->setColour(tonvera::widgets::Dim);
        pictures.dropHint->setGeometry(twipsRect(2640, 3360, 2535, 495));
        pictures.dropHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        pictures.dropHint->hide();
    }
}

void MainWindow::requireModePictureNames() const
{
    for (const modes::FileMode& mode : modes::FileModes) {
        const ModePictures names = picturesOf(mode);
        const ModePictureWidgets& pictures = modePictures(mode);
        for (const auto& [name, picture] : {std::pair{names.indicator, pictures.indicator},
                                            std::pair{names.dropHint, pictures.dropHint}}) {
            const QList<QWidget*> found = findChildren<QWidget*>(name);
            if (found.size() != 1 || found.first() != picture)
                qFatal("Mode picture %s of %s: %d parts of the main window have its name", qPrintable(name),
                       mode.code, int(found.size()));
        }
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

    m_driveList = new QComboBox(this);
    m_driveList->setObjectName(QStringLiteral("DriveList"));
    m_driveList->setEditable(false);
    m_driveList->setGeometry(twipsRect(120, 6990, 3240, 375));
    m_driveList->setToolTip(tr("CD drive"));
    m_driveList->setAccessibleName(tr("CD drive"));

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
    m_mp3Box = box("optMP3", tr("MP3"), twipsRect(3960, 7095, 255, 255));
    m_mp3Box->setChecked(true);
    m_cdToMp3Button = framed("Frame4", twipsRect(4200, 6990, 1320, 375), "cdtomp3", tr("Convert CD to MP3"),
                     tr("CD \u00BB MP3"));
    m_wavBox = box("Check4", tr("WAV"), twipsRect(5640, 7095, 255, 255));
    m_cdToWavButton = framed("Frame5", twipsRect(5880, 6990, 1320, 375), "cdtowav", tr("Convert CD to WAV"),
                     tr("CD \u00BB WAV"));

    connect(m_cdToMp3Button, &QAbstractButton::clicked, this, [this] { selectCdMode(QString::fromLatin1(modes::CdToMp3)); });
    connect(m_cdToWavButton, &QAbstractButton::clicked, this, [this] { selectCdMode(QString::fromLatin1(modes::CdToWav)); });
    // toggled runs on every change of value, from a click or from code.
    connect(m_mp3Box, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked)
            selectCdMode(QString::fromLatin1(modes::CdToMp3));
        else
            closeFormatMenus();
    });
    connect(m_wavBox, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked)
            selectCdMode(QString::fromLatin1(modes::CdToWav));
        else
            closeFormatMenus();
    });

    buildMoreFormats();

    for (const modes::SourceGroup& group : modes::classicGroups()) {
        const GroupControls& controls = controlsOf(group);
        ImageButton* button = framed(controls.frame, twipsRect(controls.frameLeft, 7680, 870, 375), controls.button,
                                     tr(controls.tooltip), QStringLiteral("%1 TO").arg(QLatin1String(group.name)));
        m_formatButtons[modes::indexOf(group)] = button;
        const QString name = QString::fromLatin1(group.name);
        connect(button, &QAbstractButton::clicked, this, [this, name] { showFormatMenu(name); });
    }
}

void MainWindow::buildMoreFormats()
{
    // The modes without a button or format menu of their own (CD to FLAC, Opus and M4A, the FLAC, OPUS and
    // M4A sources, the newer targets of the classic sources): one button on the Audio Conversions line
    // opening a menu of them, so the fixed panel keeps its buttons as they are.
    m_moreMenu = makeMoreFormatsMenu(this);
    connect(m_moreMenu, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().toBool())
            selectCdMode(action->objectName());
        else
            selectFileMode(action->objectName());
    });
    m_moreButton = tonvera::widgets::framedImageButton(this, QStringLiteral("frameMoreFormats"), twipsRect(6135, 7380, 1320, 285),
                                                       QStringLiteral("cmdMoreFormats"),
                                                       tr("More formats: CD to FLAC, Opus and M4A; FLAC, Opus and M4A files"),
                                                       tr("More \u00BB"));
    closesFormatMenusOnClick(m_moreButton->parentWidget());
    connect(m_moreButton, &QAbstractButton::clicked, this, [this] {
        closeFormatMenus();
        m_moreMenu->popup(m_moreButton->mapToGlobal(QPoint(0, m_moreButton->height())));
    });
}

QMenu* MainWindow::moreFormatsMenu() const { return m_moreMenu; }

QMenu* MainWindow::makeMoreFormatsMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("mnuMoreFormats"));
    const auto addMode = [](QMenu* to, const char* code, const QString& text, bool cd) {
        QAction* action = to->addAction(text);
        action->setObjectName(QString::fromLatin1(code));
        action->setData(cd);
    };
    for (const modes::CdMode& mode : modes::CdModes)
        if (mode.target != modes::Target::Mp3 && mode.target != modes::Target::Wav)
            addMode(menu, mode.code, cdModeWords(mode), true);
    menu->addSeparator();
    for (const modes::SourceGroup& group : modes::SourceGroups) {
        QMenu* sub = nullptr;
        for (const modes::FileMode& mode : modes::FileModes) {
            if (isClassic(mode) || mode.group != &group)
                continue;
            if (!sub) {
                sub = menu->addMenu(tr("%1 to").arg(QLatin1String(group.name)));
                sub->setObjectName(QStringLiteral("mnu%1to").arg(QLatin1String(group.name)));
            }
            addMode(sub, mode.code, modeWords(mode), false);
        }
    }
    return menu;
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

void MainWindow::startUp(bool askForMissingDrive)
{
    m_state.setMode(QString::fromLatin1(modes::CdToMp3));
    if (const Result<> guarded = cd::installFaultHandlers(true); !guarded)
        qWarning("Faults will not be named: %s", qPrintable(guarded.why()));
    m_driveList->clear();
    m_driveList->addItems(cd::driveListEntries());
    selectFirstDrive(askForMissingDrive);
}

bool MainWindow::selectFirstDrive(bool askForMissingDrive)
{
    if (m_driveList->count() == 0) {
        if (!askForMissingDrive)
            return false;
        NoDriveDialog window(this);
        connect(&window, &NoDriveDialog::helpRequested, this, [this](const QString& page) { showHelp(page); },
                Qt::QueuedConnection);
        tonvera::widgets::showModal(&window);
        return false;
    }
    m_driveList->setCurrentIndex(0);
    driveChosen();
    return true;
}

settings::OptionsWindow* MainWindow::optionsWindow()
{
    if (!m_options)
        m_options = new settings::OptionsWindow(m_state, this);
    return m_options;
}

void MainWindow::showOptions() { optionsWindow()->present(); }

void MainWindow::showHelp(const QString& page)
{
    if (!m_help)
        m_help = new HelpWindow(this);
    m_help->showPage(page);
}

HelpWindow* MainWindow::helpWindow() const { return m_help; }

void MainWindow::showMirror()
{
    if (!m_mirror)
        m_mirror = new convert::MirrorWindow(m_state, this);
    m_mirror->present();
    closeFormatMenus();
}

convert::MirrorWindow* MainWindow::mirrorWindow() const { return m_mirror; }

void MainWindow::showHelpSearch()
{
    if (!m_help)
        m_help = new HelpWindow(this);
    m_help->showIndexSearch();
}

bool MainWindow::mayStopRunningWork()
{
    const bool ripping = m_cdRun && m_cdRun->isRunning();
    const bool converting = m_progress && (m_progress->isConverting() || m_progress->isRunning());
    const bool mirroring = m_mirror && m_mirror->isRunning();
    if (!ripping && !converting && !mirroring)
        return true;
    const QString text = ripping ? tr("A CD rip is going on. Stop it and quit?\n\nThe track being ripped is not "
                                      "kept; the tracks already ripped are.")
                       : converting ? tr("A file conversion is going on. Stop it and quit?\n\nThe file being converted "
                                         "is not kept; the files already converted are.")
                                    : tr("A library mirror is going on. Stop it and quit?\n\nThe file being converted "
                                         "is not kept; the files already mirrored are.");
    QMessageBox box(QMessageBox::Question, tr("Tonvera"), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("quitWhileRunning"));
    QPushButton* stop = box.addButton(tr("Stop and quit"), QMessageBox::AcceptRole);
    stop->setObjectName(QStringLiteral("stopAndQuit"));
    QPushButton* keep = box.addButton(ripping ? tr("Keep ripping") : converting ? tr("Keep converting") : tr("Keep mirroring"),
                                      QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepWorking"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    tonvera::widgets::showModal(&box);
    return box.clickedButton() == stop;
}

void MainWindow::exitProgram()
{
    if (m_ending || !mayStopRunningWork() || (m_verify && !m_verify->mayQuit()))
        return;
    endProgram();
}

void MainWindow::endProgram()
{
    if (m_ending)
        return;
    m_ending = true;
    (void)cd::installFaultHandlers(false);   // the program ends either way
    if (m_help)
        m_help->close();
    // A running conversion or extraction stops after its block, as on Cancel, and is waited for; what
    // it cut short is not kept.
    if (m_progress)
        m_progress->stopAndWait();
    if (m_mirror)
        m_mirror->stopAndWait();
    if (m_cdRun)
        m_cdRun->endRun();
    // The end timer lives outside the window, which is gone by the time the program ends.
    auto* endTimerOwner = new QObject(QCoreApplication::instance());
    endTimerOwner->setObjectName(QStringLiteral("frmdummy"));
    auto* endTimer = new QTimer(endTimerOwner);
    endTimer->setObjectName(QStringLiteral("Timer1"));
    endTimer->setInterval(300);
    endTimer->setSingleShot(true);
    endTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    connect(endTimer, &QTimer::timeout, endTimerOwner,
            [self = QPointer<MainWindow>(this), state = &m_state, endTimerOwner] {
        if (self) {
            self->m_unloading = true;
            self->hide();
            emit self->unloaded();
        }
        endTimerOwner->deleteLater();
        state->requestQuit();
    });
    endTimer->start();
    closeFormatMenus();
}

void MainWindow::openPlayer()
{
    if (modes::isCdMode(m_state.mode())) {
        if (m_tracks->rows().empty())
            cd::NoAudioCdDialog::tell(this);
        const std::vector<cdrom::DriveInfo> drives = cdrom::listDrives();
        const int drive = m_driveList->currentIndex();
        // Whichever drive or image the drive list shows plays, the third and later entries included.
        if (!m_tracks->rows().empty() && drive >= 0 && size_t(drive) < drives.size()) {
            QStringList lengths;
            for (const cd::TrackRow& track : m_tracks->rows())
                lengths << track.lengthText;
            // The player starts at the selected row's track (row k is track k + 1).
            const int selectedRow = m_trackList->currentIndex().isValid() ? m_trackList->currentIndex().row() : 0;
            cd::CdPlayerWindow window(drives[size_t(drive)], lengths, this, selectedRow + 1);
            widgets::showModal(&window);
        }
    } else if (!m_files->rows().empty()) {
        // The player plays the selected row and steps (Previous, Next) over the rows of the list.
        QStringList playlist;
        for (const FileRow& row : m_files->rows())
            playlist << row.path;
        const int selected = selectedFile().isEmpty() ? -1 : m_fileList->currentIndex().row();
        player::MediaPlayerWindow window(playlist, selected, this);
        widgets::showModal(&window);
    }
    closeFormatMenus();
}

void MainWindow::openTagEditor()
{
    // The selected rows are edited together; the current row alone when it is the only one.
    QStringList paths;
    for (const QModelIndex& index : m_fileList->selectionModel()->selectedRows())
        paths << m_files->row(index.row()).path;
    if (paths.size() < 2)
        paths = selectedFile().isEmpty() ? QStringList() : QStringList{selectedFile()};
    tags::TagEditorWindow editor(paths, this);
    // A file renamed after its tag keeps its row.
    connect(&editor, &tags::TagEditorWindow::fileRenamed, this, [this](const QString& from, const QString& to) {
        for (int row = 0; row < m_files->rowCount(); ++row) {
            if (m_files->row(row).path != from)
                continue;
            FileRow renamed = m_files->row(row);
            renamed.path = to;
            renamed.fileName = QFileInfo(to).fileName();
            m_files->setRow(row, std::move(renamed));
        }
    });
    widgets::showModal(&editor);
    closeFormatMenus();
}

void MainWindow::openTransform()
{
    if (!m_transform) {
        m_transform = new transform::TransformWindow();
        m_transform->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(m_transform, &transform::TransformWindow::closed, this, [this] {
            show();
            activateWindow();
            // A window manager maps the returning window on top; the progress and note windows it
            // owns belong above it, or a run's progress hides behind the main window.
            for (QWidget* owned : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (owned->isWindow() && owned->isVisible())
                    owned->raise();
        });
        connect(this, &QObject::destroyed, m_transform, &QObject::deleteLater);
        connect(m_transform, &transform::TransformWindow::helpRequested, this,
                [this] { showHelp(QStringLiteral("workbench.html")); });
    }
    hide();
    m_transform->present();
}

transform::TransformWindow* MainWindow::transformWindow() const { return m_transform.data(); }

void MainWindow::minimize()
{
    showMinimized();
    closeFormatMenus();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window system's close command ends the program the same way as the Exit image.
    if (m_unloading) {
        event->accept();
        return;
    }
    event->ignore();
    exitProgram();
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

void MainWindow::selectCdMode(const QString& code)
{
    const modes::CdMode* mode = modes::cdMode(code);
    if (mode && mode->target != modes::Target::Mp3 && mode->target != modes::Target::Wav) {
        // CD to FLAC, Opus or M4A: neither CD box is checked; the mode label names the format.
        {
            const QSignalBlocker mp3(m_mp3Box), wav(m_wavBox);
            m_mp3Box->setChecked(false);
            m_wavBox->setChecked(false);
        }
        m_state.setMode(code);
        m_modeLabel->setText(cdModeWords(*mode));
        showTrackView();
        m_cdToMp3Picture->hide();
        m_cdToWavPicture->hide();
        closeFormatMenus();
        return;
    }
    const bool toMp3 = code == QLatin1String(modes::CdToMp3);
    {
        // Their toggled handlers would run this again.
        const QSignalBlocker mp3(m_mp3Box), wav(m_wavBox);
        (toMp3 ? m_mp3Box : m_wavBox)->setChecked(true);
        (toMp3 ? m_wavBox : m_mp3Box)->setChecked(false);
    }
    m_state.setMode(code);
    m_modeLabel->setText(toMp3 ? tr("CD to MP3") : tr("CD to WAV"));
    showTrackView();
    m_cdToMp3Picture->setVisible(toMp3);
    m_cdToWavPicture->setVisible(!toMp3);
    closeFormatMenus();
}

void MainWindow::showTrackView()
{
    const bool listHadFocus = m_fileList->hasFocus();
    m_trackList->show();
    m_discInfo->show();
    m_fileList->hide();
    if (listHadFocus)   // the keys stay with the list shown
        m_trackList->setFocus();
    for (const ModePictureWidgets& pictures : m_modePictures) {
        pictures.indicator->hide();
        pictures.dropHint->hide();
    }
}

void MainWindow::selectFileMode(const QString& code)
{
    if (!showFileMode(code))
        return;
    addFiles();
    closeFormatMenus();
}

bool MainWindow::showFileMode(const QString& code)
{
    const modes::FileMode* chosen = modes::fileMode(code);
    if (!chosen)
        return false;
    m_state.setMode(code);
    m_mp3Box->setChecked(false);
    m_wavBox->setChecked(false);
    for (const modes::FileMode& mode : modes::FileModes) {
        const ModePictureWidgets& pictures = modePictures(mode);
        pictures.indicator->setVisible(&mode == chosen);
        pictures.dropHint->setVisible(&mode == chosen);
    }
    const bool listHadFocus = m_trackList->hasFocus();
    m_fileList->show();
    m_trackList->hide();
    m_discInfo->hide();
    if (listHadFocus)
        m_fileList->setFocus();
    m_cdToMp3Picture->hide();
    m_cdToWavPicture->hide();
    removeAllFiles();
    return true;
}

void MainWindow::showFormatMenu(const QString& groupName)
{
    const modes::SourceGroup* group = modes::sourceGroupByName(groupName);
    if (!group || !isClassic(*group))
        return;
    QPointer<FormatMenu>& menu = m_menus[modes::indexOf(*group)];
    if (!menu) {
        menu = new FormatMenu(*group);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu, &FormatMenu::modeChosen, this, &MainWindow::selectFileMode);
    }
    menu->move(pos() + QPoint(twips(controlsOf(*group).menuOffsetLeft), twips(6850)));
    menu->show();
    menu->raise();
    for (QPointer<FormatMenu>& other : m_menus)
        if (other && other != menu) {
            other->close();
            other = nullptr;
        }
}

void MainWindow::closeFormatMenus()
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
    return g && isClassic(*g) ? m_menus[modes::indexOf(*g)].data() : nullptr;
}

void MainWindow::closesFormatMenusOnClick(QWidget* widget)
{
    if (widget != this)
        widget->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        closeFormatMenus();
    if (listEvent(watched, event))
        return true;
    return BorderlessWindow::eventFilter(watched, event);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    closeFormatMenus();
    BorderlessWindow::mousePressEvent(event);
}

// ---- Start Convert -------------------------------------------------------------------------------------

void MainWindow::startConvert()
{
    if (m_cdRun)
        return;
    if (!modes::isCdMode(m_state.mode())) {
        // The CD branch makes (and reports) its output folder itself, in the CD engine.
        QString why;
        if (!tonvera::convert::createOutputFolder(m_state.outputFolder(), &why)) {
            QMessageBox box(QMessageBox::Warning, tr("Tonvera"),
                            m_state.outputFolder().isEmpty() ? tr("No output folder is set. Choose one in the Options.")
                                                         : tr("The output folder cannot be used: %1").arg(why),
                            QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("outputFolderError"));
            tonvera::widgets::showModal(&box);
            return;
        }
        convertListedFiles();
        return;
    }
    cd::CdRipRequest request;
    request.drive = m_drive.info();
    request.rows = m_tracks->rows();
    request.mp3 = m_mp3Box->isChecked();
    // CD to FLAC, Opus and M4A write their own format; the classic CD modes write MP3 when optMP3 is
    // checked, else WAV.
    if (const modes::CdMode* mode = modes::cdMode(m_state.mode());
        mode && mode->target != modes::Target::Mp3 && mode->target != modes::Target::Wav) {
        request.mp3 = false;
        request.format = mode->target;
    }
    request.qualities = m_state.targetQualities();
    // The options window's values as they stand at Start Convert.
    request.encoder = m_options ? m_options->encoderValues() : m_state.encoderValues();
    request.outputFolder = m_state.outputFolder();
    request.read = cd::readSettingsOf(m_state.readOptions());
    request.writeLog = true;
    request.ripHiddenTrack = true;   // as the command line: sound hidden before track 1 comes as Track 0 with it
    request.lookUpAccurateRip = true;
    request.accurateRip.address =
        settings::ServiceOverrides::orDefault(m_state.serviceOverrides().accurateRip, cd::DefaultAccurateRipAddress);
    request.lookUpCtdb = true;
    request.repairWithCtdb = m_state.lookupOptions().ctdbRepair;
    request.ctdb.address = m_state.serviceOverrides().ctdb.isEmpty() ? m_state.lookupOptions().ctdb.toString()
                                                                     : m_state.serviceOverrides().ctdb;
    request.nameTemplate = m_state.namingOptions().ripNameTemplate();
    request.replayGain = m_state.namingOptions().replayGain;
    if (m_release) {
        request.release = m_release;
        const settings::LookupOptions lookup = m_state.lookupOptions();
        if (lookup.coverPixels != settings::LookupOptions::NoCover) {
            request.coverArt = metadata::LookupSettings::fromOptions(m_state.serviceOverrides().appliedTo(lookup));
            request.coverBytes = qint64(lookup.coverMegabytes) << 20;
            request.writeCoverFile = lookup.saveCoverFile;
        }
    }
    // The run opens the drive for itself; the drive list stays as it is until the run has ended.
    m_cdRun = new cd::CdRunWindows(std::move(request), this);
    m_driveList->setEnabled(false);
    connect(m_cdRun, &cd::CdRunWindows::finished, this, [this] {
        showRipResults(m_cdRun->report());
        m_driveList->setEnabled(true);
        m_cdRun->deleteLater();
        m_cdRun = nullptr;
    });
    // A program that is ending stops the run and waits for it, asking nothing.
    connect(&m_state, &settings::AppState::quitRequested, m_cdRun, &cd::CdRunWindows::endRun);
    m_cdRun->start();
}

convert::ConversionProgressWindow* MainWindow::conversionWindow() const { return m_progress.data(); }

cd::CdRunWindows* MainWindow::cdRun() const { return m_cdRun.data(); }

void MainWindow::showRipResults(const cd::CdRunReport& report)
{
    std::vector<cd::TrackRow> rows = m_tracks->rows();
    for (const cd::TrackReport& track : report.tracks)
        if (track.row >= 0 && size_t(track.row) < rows.size())
            rows[size_t(track.row)].result = track.shownPath.isEmpty() ? tr("not ripped") : cd::trackVerdict(track);
    m_tracks->setRows(rows);
    // The verdicts (AccurateRip's and CTDB's) take the room the names do not need.
    m_trackList->resizeColumnToContents(0);
    m_trackList->setColumnWidth(0, std::min(twips(TrackNameWidth), m_trackList->columnWidth(0) + twips(150)));
    m_trackList->resizeColumnToContents(1);
    if (!report.logPath.isEmpty())
        m_lastRipLog = report.logPath;
    m_viewLog->setEnabled(!m_lastRipLog.isEmpty());
}

void MainWindow::viewRipLog()
{
    if (!m_lastRipLog.isEmpty())
        shell::openUrl(QUrl::fromLocalFile(m_lastRipLog));
}

void MainWindow::convertListedFiles()
{
    if (m_progress)
        return; // one run at a time: its window is shown already
    // The run takes the rows as they are now; each keeps a link to its row, which the list may drop meanwhile.
    convert::ConversionRequest request;
    QList<QPersistentModelIndex> listed;
    for (int i = 0; i < m_files->rowCount(); ++i) {
        const FileRow& row = m_files->row(i);
        request.items.append({row.path, row.checked, row.fileName});
        listed << QPersistentModelIndex(m_files->index(i, 0));
    }
    if (std::none_of(request.items.cbegin(), request.items.cend(), [](const auto& item) { return item.checked; }))
        return;
    request.outputFolder = m_state.outputFolder();
    request.modeCode = m_state.mode();
    request.qualities = m_state.targetQualities();
    const settings::NamingOptions naming = m_state.namingOptions();
    request.nameTemplate = naming.nameTemplate;
    request.replayGain = naming.replayGain;
    if (naming.keepTree)
        request.treeRoot = convert::commonFolder(request.items);
    m_progress = new convert::ConversionProgressWindow(std::move(request), this);
    // The row in hand is selected while the list still holds it.
    connect(m_progress, &convert::ConversionProgressWindow::fileInHand, this, [this, listed](int row) {
        const QPersistentModelIndex cell = listed.value(row);
        if (cell.isValid())
            m_fileList->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect
                                                                    | QItemSelectionModel::Rows);
    });
    m_progress->show();
}

void MainWindow::driveChosen()
{
    m_tracks->clear();
    m_trackList->setColumnWidth(0, twips(TrackNameWidth));
    m_trackList->setColumnWidth(1, twips(TrackTimeWidth));
    m_tracks->setRows(cd::refillTrackList(m_drive, m_driveList->currentIndex()));
    closeFormatMenus();
    lookUpDisc();
}

void MainWindow::lookUpDisc()
{
    m_lookup.cancel();
    m_lookup.wait();
    m_release.reset();
    showDiscInfo(QString());
    if (m_drive.tracks().empty() || !m_discLookups)
        return;
    showDiscInfo(tr("Looking the disc up..."));
    const discid::DiscToc toc = cd::discTocOf(m_drive.tracks());
    m_lookup.start([this, toc, options = m_state.serviceOverrides().appliedTo(m_state.lookupOptions())](JobContext& context) {
        metadata::LookupSettings settings = metadata::LookupSettings::fromOptions(options);
        settings.cancelled = [&context] { return context.stopRequested(); };
        m_lookedUp = metadata::lookUpDisc(toc, settings);
    });
}

void MainWindow::discLookedUp()
{
    if (m_lookup.cancelRequested())
        return;
    const metadata::DiscLookup found = std::exchange(m_lookedUp, {});
    if (found.releases.isEmpty()) {
        useDiscText(found.message);
        return;
    }
    std::optional<int> chosen = 0;
    if (found.releases.size() > 1 && !(chosen = metadata::ReleaseChooser::choose(found.releases, this))) {
        useDiscText(tr("No release chosen"));
        return;
    }
    useRelease(found.releases[*chosen], found.source);
}

void MainWindow::useDiscText(const QString& why)
{
    // The tracks the disc's CD-Text (an image's cue sheet: its TITLE lines) gives a title, and that Rename
    // has not named otherwise.
    bool named = false;
    for (int row = 0; row < m_tracks->rowCount() && row < int(m_drive.tracks().size()); ++row) {
        const cdrom::Track& track = m_drive.tracks()[size_t(row)];
        const QString title = m_drive.trackText(track.number).title;
        if (!track.isAudio || title.isEmpty() || m_tracks->rows()[size_t(row)].title)
            continue;
        setTrackName(row, title);
        named = true;
    }
    const cdrom::DiscText disc = m_drive.discText();
    if (!named && disc.title.isEmpty()) {
        showDiscInfo(tr("%1; the disc's own names stay").arg(why));
        return;
    }
    QString album = disc.title;
    if (!disc.performer.isEmpty())
        album += (album.isEmpty() ? QString() : QStringLiteral(" \u2013 ")) + disc.performer;
    const QString text = album.isEmpty() ? tr("%1; names from the disc's CD-Text").arg(why)
                                         : tr("%1; names from the disc's CD-Text: %2").arg(why, album);
    showDiscInfo(text);
}

void MainWindow::useRelease(const metadata::Release& release, const QString& source)
{
    m_release = release;
    // The release's titles name the audio tracks in disc order, as Rename would.
    int audio = 0;
    for (int row = 0; row < m_tracks->rowCount() && row < int(m_drive.tracks().size()); ++row) {
        if (!m_drive.tracks()[size_t(row)].isAudio)
            continue;
        if (audio < release.tracks.size() && !release.tracks[audio].title.isEmpty())
            setTrackName(row, release.tracks[audio].title);
        ++audio;
    }
    QString text = QStringLiteral("%1: %2 \u2013 %3").arg(source, release.title, release.artist);
    if (!release.medium().isEmpty())
        text += QStringLiteral(" (%1)").arg(release.medium());
    showDiscInfo(text, release.summary());
}

// One line under the track list, cut with "..." where it is too long; the whole text in its tooltip.
void MainWindow::showDiscInfo(const QString& text, const QString& details)
{
    m_discInfo->setText(m_discInfo->fontMetrics().elidedText(text, Qt::ElideRight, m_discInfo->width() - 4));
    m_discInfo->setToolTip(details.isEmpty() ? text : details);
}

void MainWindow::convertAndCloseMenus()
{
    startConvert();
    closeFormatMenus();
}

} // namespace tonvera::app
