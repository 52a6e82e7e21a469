/*
 * Builds and drives the borderless Audio Transform window: a title strip, an input frame with
 * Listen, Preview and open buttons, start and end sliders, a Transform button with progress bar
 * and chain option, a waveform view, an event log, and six tabs of effect controls. Each control
 * writes what it holds into the shared Workbench m_bench: the selection, checked effects,
 * parameter values, the FFT curve and the input path. A transform puts m_bench in a
 * TransformRequest run on m_runner; progress signals move new rows from m_runLog into the log, and
 * the finished signal shows the rest of the report's rows. Listen plays the input's selection
 * through m_listening. Preview renders the shown tab's checked steps on m_previewRunner into a
 * temporary folder, then plays that file once the render finishes.
 */
#include "tools/transform/ui/TransformWindow.h"

#include "tools/transform/ui/CurveDisplay.h"
#include "tools/transform/ui/UpDown.h"
#include "tools/transform/ui/WaveView.h"
#include "widgets/Modal.h"
#include "widgets/Twips.h"
#include "widgets/WindowDrag.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <charconv>

namespace tonvera::transform {

using widgets::ImageButton;
using widgets::TextPicture;
using widgets::twips;
using widgets::twipsRect;
using widgets::Words;

// How a parameter row differs from the plain one (caption, box, spinner, unit, as the effect table gives them).
enum RowLook { PlainRow = 0, NoCaption = 1, NoUnit = 2, EditableBox = 4 };

// A parameter row's names: the spinner is "ud" + stem, the box "txt" + stem.
struct TransformWindow::RowNames {
    // The part after the prefixes: "ud", "txt" and "lbl" are each joined to it to name the row's
    // spinner, box and caption.
    const char* stem;
    // RowLook bits, ORed together, for example EditableBox | NoUnit.
    int look = PlainRow;
};

// A check box of a frame and the effect it switches on (null: the box is read by nothing).
struct TransformWindow::Switch {
    const char* name;
    const char* caption;
    // Passed to m_bench.setChecked when the box is toggled; when it is null, no connection is
    // made.
    const char* effect;
};

// A frame of a parameter tab: its caption, its check boxes, and one row for each parameter of effect
// (in the effect table's order, which gives each row's caption, range, step, default and unit).
struct TransformWindow::FrameSpec {
    const char* caption;
    QVector<Switch> switches;
    // Looked up with findEffect; null means the frame has only check boxes and no parameter rows.
    const char* effect = nullptr;
    // Must have as many entries as the effect has params, because row i is bound to params[i];
    // buildParameterTab asserts this.
    QVector<RowNames> rows;
};

namespace {

// Passed, with WindowHeight, to BorderlessWindow as the window's size.
constexpr int WindowWidth = 10800;

// A tab's page: black ground like the window, and a drag surface.
QWidget* newPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, widgets::Black);
    page->setPalette(pal);
    widgets::addDragSurface(page);
    return page;
}
constexpr int WindowHeight = 8790;

// Makes a named TextPicture, places it, and makes it a drag surface; by default the text sits at
// the left and is centred vertically.
TextPicture* picture(QWidget* parent, const QString& name, const QString& text, Words kind, const QRect& place,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* p = new TextPicture(name, text, kind, parent, align);
    p->setGeometry(place);
    widgets::addDragSurface(p);
    return p;
}

// A framed group with its caption at the top; a drag surface.
QFrame* captionedFrame(QWidget* parent, const QString& name, const QString& caption, const QRect& place)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setGeometry(place);
    frame->setFrameShape(QFrame::Box);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::WindowText, QColor(0x50, 0x50, 0x50));
    frame->setPalette(pal);
    widgets::addDragSurface(frame);
    // The caption runs 6 px in from each side and 18 px tall at the top, so a frame's own rows
    // start at y 20 or 22.
    picture(frame, name + QStringLiteral("Caption"), caption, Words::Heading, QRect(6, 2, place.width() - 12, 18));
    return frame;
}

// The three pictures of the event log: an arrow (a step), a filled circle in a ring (start and end),
// a red circle with a white cross (a step that failed).
QIcon logPicture(LogPicture kind)
{
    // A transparent 16x16 ground, so only the drawn shape shows in the log's first column.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case LogPicture::Step:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0xD0, 0x60));
        // The arrow's shaft runs from x 2 to 8 between y 5 and 11; its head widens from x 8 to the
        // tip at (15, 8).
        p.drawPolygon(QPolygon({QPoint(2, 5), QPoint(8, 5), QPoint(8, 1), QPoint(15, 8), QPoint(8, 15), QPoint(8, 11), QPoint(2, 11)}));
        break;
    case LogPicture::StartEnd:
        p.setPen(QPen(QColor(0x40, 0xA0, 0xFF), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0xA0, 0xFF));
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        break;
    case LogPicture::Failed:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x20, 0x20));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
    return QIcon(pixmap);
}

// A position from 0 to 100 in steps of 1, with ticks every 5; selectionFor turns the pair of
// positions into frames of the input.
QSlider* positionSlider(QWidget* parent, const QString& name, int value, const QRect& place)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setPageStep(5);
    slider->setTickInterval(5);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setValue(value);
    slider->setGeometry(place);
    return slider;
}

} // namespace

// Formats the curve display's values under the mouse, for example (440, "Hz", -3.5, "dB") gives
// "440Hz-->-3.5dB".
QString mousePositionText(float x, const QString& xUnit, float y, const QString& yUnit)
{
    const auto shortest = [](float v) {
        char buffer[32];
        // Without a format argument, std::to_chars writes the shortest text that reads back to the
        // same float, so 440 gives "440" and not "440.000000".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
        // to_chars writes no terminator, so the length is taken from the end pointer it returns.
        return QString::fromLatin1(buffer, int(result.ptr - buffer));
    };
    return shortest(x) + xUnit + QStringLiteral("-->") + shortest(y) + yUnit;
}

TransformWindow::TransformWindow(QWidget* parent)
    : BorderlessWindow(QStringLiteral("frmTransform"), WindowWidth, WindowHeight, parent)
{
    // A top-level window without a system frame, keeping the minimize hint; the title strip
    // supplies its own buttons.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(tr("Audio Transform"));
    setStyleSheet(widgets::controlsStyleSheet());
    buildTitleStrip();
    buildInputAndSelection();
    buildRunAndLog();
    buildTabs();
    // Progress updates pull new log rows, and the finished signal shows the remaining rows and
    // re-enables the buttons.
    connect(&m_runner, &JobRunner::progressed, this, &TransformWindow::showProgress);
    connect(&m_runner, &JobRunner::finished, this, &TransformWindow::runEnded);
    widgets::confineDragToSurfaces(this);
    centreOn(nullptr);
}

TransformWindow::~TransformWindow() = default;

void TransformWindow::buildTitleStrip()
{
    QFrame* strip = addTitleStrip(tr("Audio Transform"), true, QStringLiteral("Frame1(0)"), QStringLiteral("Image12"));
    titlePicture()->setIcon(QStringLiteral(":/icons/transform.svg"));
    titlePicture()->setGeometry(twips(120), 0, twips(4200), strip->height());
    // The icon side is the strip height less twips(120); with a top of twips(60), the same
    // twips(60) is left below, so the icons sit centred.
    const int side = strip->height() - twips(120), top = twips(60);
    auto* minimizeIcon = new ImageButton(QStringLiteral("ImgTopMinimize2"), tr("Minimize"), strip, QStringLiteral(":/chrome/minimize.svg"));
    // The buttons are laid out right to left from the close image: the icon twips(75) to its left,
    // then the words and Help, each leaving a gap of twips(30) (900 - 870 and 600 - 570).
    minimizeIcon->setGeometry(closeImage()->x() - side - twips(75), top, side, side);
    auto* minimizeWords = new ImageButton(QStringLiteral("ImgMinimizeTop1"), tr("Minimize"), strip, {}, tr("Minimize"), Words::Label);
    minimizeWords->setGeometry(minimizeIcon->x() - twips(900), top, twips(870), side);
    auto* help = new ImageButton(QStringLiteral("ImgHelpTop"), tr("Help"), strip, {}, tr("Help"), Words::Label);
    help->setGeometry(minimizeWords->x() - twips(600), top, twips(570), side);
    connect(minimizeIcon, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(minimizeWords, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(help, &QAbstractButton::clicked, this, &TransformWindow::helpRequested);
    widgets::confineDragToSurfaces(strip);
}

void TransformWindow::buildInputAndSelection()
{
    QFrame* input = captionedFrame(this, QStringLiteral("Frame15"), tr("Input WAV File"), twipsRect(120, 510, 10560, 720));
    // The starting text is a read-only prompt; useInputFile replaces it with the chosen path.
    m_inputBox = new QLineEdit(tr("Enter Input WAV file (*.wav)"), input);
    m_inputBox->setObjectName(QStringLiteral("Text1"));
    m_inputBox->setReadOnly(true);
    m_inputBox->setGeometry(twipsRect(90, 330, 7110, 315));
    m_inputBox->setAccessibleName(tr("Input WAV File"));
    m_listen = widgets::framedImageButton(input, QStringLiteral("cmdListenFrame"), twipsRect(7290, 330, 1170, 315),
                                          QStringLiteral("cmdListen"), tr("Listen to the selection of the input"),
                                          tr("Listen"));
    m_preview = widgets::framedImageButton(input, QStringLiteral("cmdPreviewFrame"), twipsRect(8550, 330, 1170, 315),
                                           QStringLiteral("cmdPreview"),
                                           tr("Listen to the checked effects of the shown tab, applied in order, on "
                                              "the selection (nothing is written)"),
                                           tr("Preview"));
    connect(m_listen, &QAbstractButton::clicked, this, &TransformWindow::listenToSelection);
    connect(m_preview, &QAbstractButton::clicked, this, &TransformWindow::previewEffects);
    m_openFile = widgets::framedImageButton(input, QStringLiteral("OpenFileFrame"), twipsRect(9810, 330, 660, 315),
                                            QStringLiteral("OpenFile"), tr("Choose the input file: WAV, MP3, WMA, Ogg, Opus, FLAC, M4A or VOX"), QStringLiteral("..."));
    connect(m_openFile, &QAbstractButton::clicked, this, &TransformWindow::chooseInputFile);
    widgets::confineDragToSurfaces(input);

    QFrame* start = captionedFrame(this, QStringLiteral("Frame10"), tr("Start Position"), twipsRect(120, 1290, 5220, 750));
    // The sliders start at 10 and 90. No handler is connected yet, so these values reach neither
    // m_bench nor the view, and they are set again explicitly below.
    m_startSlider = positionSlider(start, QStringLiteral("slStartPos"), 10, twipsRect(90, 315, 5040, 390));
    QFrame* end = captionedFrame(this, QStringLiteral("Frame11"), tr("End Position"), twipsRect(5460, 1290, 5220, 750));
    m_endSlider = positionSlider(end, QStringLiteral("slEndPos"), 90, twipsRect(90, 315, 5040, 390));
    m_startSlider->setAccessibleName(tr("Start Position"));
    m_endSlider->setAccessibleName(tr("End Position"));
    // The positions as times of the input, at the right of each frame's caption.
    m_startTime = picture(start, QStringLiteral("lblStartTime"), QString(), Words::Label, twipsRect(3120, 30, 2010, 270),
                          Qt::AlignRight | Qt::AlignVCenter);
    m_endTime = picture(end, QStringLiteral("lblEndTime"), QString(), Words::Label, twipsRect(3120, 30, 2010, 270),
                        Qt::AlignRight | Qt::AlignVCenter);
    // The end is kept behind the start; the start may be left beyond the end (a run then writes nothing).
    connect(m_endSlider, &QSlider::valueChanged, this, [this](int value) {
        // Dragging the end to 30 with the start at 40 sets it back to 40. That setValue emits
        // valueChanged again and re-enters this handler with 40, which passes the test; the outer
        // call then stores the same pair.
        if (value < m_startSlider->value())
            m_endSlider->setValue(m_startSlider->value());
        m_bench.setSelection(m_startSlider->value(), m_endSlider->value());
        showSelectionTimes();
    });
    connect(m_startSlider, &QSlider::valueChanged, this, [this](int value) {
        // The start is not clamped, so start may pass end; selectionFor then yields an empty or
        // negative length.
        m_bench.setSelection(value, m_endSlider->value());
        showSelectionTimes();
    });
    // Must match the sliders' starting values and the WaveView's setSelection(10, 90) below,
    // because none of these three is updated until a slider moves.
    m_bench.setSelection(10, 90);
    widgets::confineDragToSurfaces(start);
    widgets::confineDragToSurfaces(end);
}

void TransformWindow::buildRunAndLog()
{
    m_transformButton = widgets::framedImageButton(this, QStringLiteral("cmdTransformFrame"), twipsRect(120, 2160, 3000, 420),
                                                   QStringLiteral("cmdTransform"), tr("Apply the checked effects of the shown tab"),
                                                   tr("Transform Now !"));
    // Not the window's default image: Enter in a box must not write files.
    connect(m_transformButton, &QAbstractButton::clicked, this, &TransformWindow::runTransform);
    // Hidden until showRows meets a "Start transform" row; runEnded hides it again.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(twipsRect(120, 2640, 3000, 165));
    m_progress->hide();

    // Read only when a run starts, into the TransformRequest.
    m_chain = new QCheckBox(tr("Apply in order"), this);
    m_chain->setObjectName(QStringLiteral("chChain"));
    m_chain->setToolTip(tr("Apply the checked effects one after another, each on the result of the one before, "
                           "into one file (<name>_chain.wav) instead of one file each"));
    m_chain->setGeometry(twipsRect(120, 2850, 3000, 240));
    m_chain->setStyleSheet(QStringLiteral("QCheckBox { color: #E0E0E0; }"));

    m_wave = new WaveView(this);
    m_wave->setGeometry(twipsRect(120, 3135, 3000, 1065));
    m_wave->setSelection(10, 90);
    m_playhead = new QTimer(this);
    // The playhead is refreshed every 50 ms, 20 times a second, while the timer runs from
    // listenToSelection until listeningStopped.
    m_playhead->setInterval(50);
    connect(m_playhead, &QTimer::timeout, this, [this] {
        const qint64 frames = m_wave->waveform().frames;
        // The preview plays a file of its own, whose frames line up with the input's up to the selection.
        if (m_listening.isPlaying() && frames > 0 && m_listening.path() == m_bench.inputPath())
            m_wave->setPlayhead(double(m_listening.position()) / double(frames));
    });
    connect(&m_listening, &StretchPlayer::stopped, this, &TransformWindow::listeningStopped);
    // The preview render's end triggers playback of the rendered file, or a message.
    connect(&m_previewRunner, &JobRunner::finished, this, &TransformWindow::previewRendered);

    QFrame* events = captionedFrame(this, QStringLiteral("Frame12"), tr("Events"), twipsRect(3240, 2100, 7440, 2100));
    m_log = new QTreeWidget(events);
    m_log->setObjectName(QStringLiteral("ListView1"));
    m_log->setGeometry(twipsRect(90, 300, 7260, 1710));
    // Columns: a picture of the result (no text), the time, the operation and the file; the file
    // column stretches to the frame's width.
    m_log->setColumnCount(4);
    m_log->setHeaderLabels({tr("Res"), tr("Time"), tr("Operation"), tr("File")});
    m_log->setRootIsDecorated(false);
    m_log->setUniformRowHeights(true);
    m_log->setSelectionMode(QAbstractItemView::SingleSelection);
    m_log->setColumnWidth(0, 34);
    m_log->setColumnWidth(1, 64);
    m_log->setColumnWidth(2, 120);
    m_log->header()->setStretchLastSection(true);
    m_log->setAccessibleName(tr("Events"));
    widgets::confineDragToSurfaces(events);
}

void TransformWindow::buildTabs()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->setGeometry(twipsRect(120, 4290, 10560, 4380));
    // Radio buttons appear only on the FFT tab; this makes their text light on the black pages.
    m_tabs->setStyleSheet(QStringLiteral("QRadioButton { color: #E0E0E0; }"));

    // One frame per entry, placed top to bottom in columns. The Simple frame has three check boxes
    // and no parameter rows.
    const QVector<FrameSpec> amplitude{
        {"Simple", {{"chInvert", "Invert", "Invert"}, {"chReverse", "Reverse", "Reverse"}, {"chSilence", "Silence", "Silence"}}, nullptr, {}},
        {"Amplify", {{"chAmplify", "Amplify ", "Amplify"}}, "Amplify", {{"AmplValue", NoCaption}}},
        {"Normalize", {{"chNormalize", "Normalize", "Normalize"}}, "Normalize", {{"Normalize", NoCaption}}},
        {"Fade", {{"chFade", "Fade", "Fade"}}, "Fade", {{"FadeInit"}, {"FadeFin"}}},
        {"Vibrato", {{"chVibrato", "Vibrato", "Vibrato"}}, "Vibrato", {{"VibratoFreq"}, {"VibratoDepth"}}},
        // The Expander runs with the Compressor's switch and parameters.
        {"Compressor/Expander",
         {{"chCompressor", "Comp/Expander", "Compressor"}},
         "Compressor",
         {{"CompressorThr"}, {"CompressorRate"}, {"CompressorRMS"}}},
    };
    const QVector<FrameSpec> delay{
        // The Phaser takes the Delay's parameters.
        {"Delay/Phaser",
         {{"chDelayPhaser", "Delay/Phaser", nullptr}, {"chDelay", "Delay", "Delay"}, {"chPhaser", "Phaser", "Phaser"}},
         "Delay",
         {{"DelayDelay", NoUnit}, {"DelayDepth", NoUnit}, {"DelayDecay", NoUnit}}},
        {"Flanger",
         {{"chFlanger", "Flanger", "Flanger"}},
         "Flanger",
         {{"FlangerDelay", NoUnit}, {"FlangerDepth", NoUnit}, {"FlangerDecay", NoUnit}, {"FlangerSwDepth", NoUnit}, {"FlangerSwRate", NoUnit}}},
        {"Reverb",
         {{"chReverb", "Reverb", "Reverb"}},
         "Reverb",
         {{"ReverbDelay", NoUnit}, {"ReverbDepth", NoUnit}, {"ReverbDecay", NoUnit}, {"ReverbRate", NoUnit}}},
    };
    const QVector<FrameSpec> filter{
        {"LowPass Filter", {{"chLowPass", "LowPass", "LowPass"}}, "LowPass", {{"LowPassFreq", NoUnit}, {"LowPassSteep", NoUnit}}},
        {"HighPass Filter", {{"chHighPass", "HighPass", "HighPass"}}, "HighPass", {{"HighPassFreq", NoUnit}, {"HighPassSteep", NoUnit}}},
        {"BandPass Filter", {{"chBandPass", "BandPass", "BandPass"}}, "BandPass", {{"BandPassFreq", NoUnit}, {"BandPassSteep", NoUnit}}},
        {"Notch Filter", {{"chNotch", "Notch", "Notch"}}, "Notch", {{"NotchFreq", NoUnit}, {"NotchSteep", NoUnit}}},
        {"LowShelf Filter", {{"chLowShelf", "LowShelf", "LowShelf"}}, "LowShelf", {{"LowShelfFreq", NoUnit}, {"LowShelfGain", NoUnit}}},
        {"HighShelf Filter", {{"chHighShelf", "HighShelf", "HighShelf"}}, "HighShelf", {{"HighShelfFreq", NoUnit}, {"HighShelfGain", NoUnit}}},
    };
    // The Envelope frame is a check box only. The two DeleteSilence boxes accept typed values, and
    // the MixStereo box switches the MixStereoChannels effect.
    const QVector<FrameSpec> other{
        {"Resample", {{"chResample", "Resample", "Resample"}}, "Resample", {{"ResampleVal"}}},
        {"AddNoise", {{"chAddNoise", "AddNoise", "AddNoise"}}, "AddNoise", {{"NoiseLevel"}}},
        {"Envelope", {{"chEnvelope", "Envelope", "Envelope"}}, nullptr, {}},
        {"DeleteSilence",
         {{"chDeleteSilence", "DeleteSilence", "DeleteSilence"}},
         "DeleteSilence",
         {{"DeleteSilenceLevel", EditableBox}, {"DeleteSilenceTime", EditableBox | NoUnit}}},
        {"MixArray", {{"chMixArray", "MixArray", "MixArray"}}, "MixArray", {{"MixNorm"}, {"MixRevrs"}}},
        {"Trim Left/Right", {{"chTrim", "Trim", "Trim"}}, "Trim", {{"TrimLevel"}, {"TrimFadeTime", NoUnit}}},
        {"MixStereo", {{"chMixStereo", "MixStereo", "MixStereoChannels"}}, "MixStereoChannels", {{"MixStereoLeft"}, {"MixStereoRight"}}},
    };

    // The tab index is passed to checkedSteps and put in the TransformRequest, so this order is
    // what those read as tab numbers.
    m_tabs->addTab(buildParameterTab(amplitude), tr("Amplitude"));
    m_tabs->addTab(buildParameterTab(delay), QStringLiteral("Delay "));
    m_tabs->addTab(buildParameterTab(filter), tr("Filter"));
    m_tabs->addTab(buildEqualizerTab(), tr("Equalizer"));
    m_tabs->addTab(buildParameterTab(other), tr("Other"));
    m_tabs->addTab(buildFftTab(), tr("FFT Filter"));
    // The window opens on the Equalizer tab.
    m_tabs->setCurrentIndex(EqualizerTab);
}

// Builds one tab from a table of frames: a check box for each switch, then for each parameter a
// caption, a box, an UpDown spinner and an optional unit. The spinner feeds m_bench.
QWidget* TransformWindow::buildParameterTab(const QVector<FrameSpec>& frames)
{
    QWidget* page = newPage();
    // Pixel sizes: the columns are 170 wide, each frame 166, and a column may fill down to y 262.
    constexpr int columnWidth = 170, frameWidth = 166, usableHeight = 262;
    int column = 0, y = 4;
    for (const FrameSpec& spec : frames) {
        const EffectInfo* effect = spec.effect ? findEffect(QString::fromLatin1(spec.effect)) : nullptr;
        Q_ASSERT(!spec.effect || (effect && effect->params.size() == spec.rows.size()));
        // 22 for the caption, 22 for each check box, 24 for each parameter row and a 6 margin;
        // Flanger gives 22 + 22 + 5 * 24 + 6 = 170.
        const int height = 22 + int(spec.switches.size()) * 22 + int(spec.rows.size()) * 24 + 6;
        // A new column starts only when the frame is not first in its column. On Amplitude, Simple
        // (94) ends at y 102, Amplify (74) at 180 and Normalize at 258; Fade (98) would end at 356
        // > 262, so it opens column 1 at y 4.
        if (y > 4 && y + height > usableHeight) {
            ++column;
            y = 4;
        }
        auto* frame = captionedFrame(page, QString(), QString::fromLatin1(spec.caption), QRect(4 + column * columnWidth, y, frameWidth, height));
        y += height + 4;
        int rowTop = 22;
        for (const Switch& s : spec.switches) {
            auto* box = new QCheckBox(QString::fromLatin1(s.caption), frame);
            box->setObjectName(QString::fromLatin1(s.name));
            // Each box starts checked. The toggle handler is connected after this, so this first
            // check is not sent to m_bench.
            box->setChecked(true);
            box->setGeometry(6, rowTop, frameWidth - 12, 20);
            if (s.effect) {
                const QString id = QString::fromLatin1(s.effect);
                connect(box, &QCheckBox::toggled, this, [this, id](bool on) { m_bench.setChecked(id, on); });
            }
            rowTop += 22;
        }
        for (qsizetype i = 0; i < spec.rows.size(); ++i) {
            const RowNames& row = spec.rows[i];
            // Rows are bound to the effect's params by position, so a table row out of order takes
            // another parameter's range and key.
            const ParamInfo& param = effect->params[i];
            const QString stem = QString::fromLatin1(row.stem);
            // A NoCaption row shows an empty caption; the frame's caption then names the box for
            // accessibility.
            const QString caption = row.look & NoCaption ? QString() : param.caption + QLatin1Char(':');
            picture(frame, QStringLiteral("lbl") + stem, caption, Words::Label, QRect(6, rowTop, 66, 22));
            auto* box = new QLineEdit(frame);
            box->setObjectName(QStringLiteral("txt") + stem);
            box->setGeometry(72, rowTop, 48, 22);
            // Read-only unless EditableBox; a read-only box only mirrors the spinner.
            box->setReadOnly(!(row.look & EditableBox));
            box->setAccessibleName(caption.isEmpty() ? QString::fromLatin1(spec.caption) : caption);
            auto* spinner = new UpDown(QStringLiteral("ud") + stem, int(param.minimum), int(param.maximum), int(param.step),
                                       int(param.defaultValue), frame);
            spinner->setGeometry(121, rowTop, 16, 22);
            spinner->setAccessibleName(box->accessibleName());
            // The box starts out showing the spinner's default value.
            box->setText(QString::number(spinner->value()));
            // A unit label appears only when the row allows one and the parameter has a unit.
            if (!(row.look & NoUnit) && !param.unit.isEmpty())
                picture(frame, QStringLiteral("lbl%1Unit").arg(stem), param.unit, Words::Label, QRect(140, rowTop, 24, 22));
            // Copied for the lambda, which outlives this loop's references.
            const QString effectName = effect->name, key = param.key;
            // Every box follows its spinner; what the effects read is the spinner's value.
            connect(spinner, &UpDown::valueChanged, this, [this, box, effectName, key](int value) {
                box->setText(QString::number(value));
                m_bench.setValue(effectName, key, value);
            });
            if (row.look & EditableBox) {
                // A typed value goes to the spinner (kept in its range); the box then shows what the spinner holds.
                connect(box, &QLineEdit::editingFinished, this, [box, spinner] {
                    bool ok = false;
                    const int typed = box->text().trimmed().toInt(&ok);
                    if (ok)
                        spinner->setValue(typed);
                    box->setText(QString::number(spinner->value()));
                });
            }
            rowTop += 24;
        }
        widgets::confineDragToSurfaces(frame);
    }
    widgets::confineDragToSurfaces(page);
    return page;
}

// Builds twelve vertical gain sliders, one per EqualizerBandHz entry, each bound to the matching
// parameter of the Equalizer effect. The pictures at the left mark +20, 0 and -20 dB.
QWidget* TransformWindow::buildEqualizerTab()
{
    QWidget* page = newPage();
    picture(page, QStringLiteral("lblEQTop"), QStringLiteral("20 dB "), Words::Label, QRect(6, 10, 50, 18), Qt::AlignRight | Qt::AlignVCenter);
    picture(page, QStringLiteral("lblEQMiddle"), QStringLiteral("0 dB"), Words::Label, QRect(6, 110, 50, 18), Qt::AlignRight | Qt::AlignVCenter);
    picture(page, QStringLiteral("lblEQBottom"), QStringLiteral("-20 dB"), Words::Label, QRect(6, 210, 50, 18), Qt::AlignRight | Qt::AlignVCenter);
    const EffectInfo* eq = findEffect(QStringLiteral("Equalizer"));
    for (int i = 0; i < 12; ++i) {
        const int hz = EqualizerBandHz[i];
        // Band i of the effect must match EqualizerBandHz[i]; the code reads the first twelve
        // params.
        const ParamInfo& band = eq->params[i];
        auto* slider = new QSlider(Qt::Vertical, page);
        slider->setObjectName(QStringLiteral("sldEQ(%1)").arg(i));
        slider->setRange(-20, 20);
        slider->setSingleStep(1);
        slider->setPageStep(5);
        slider->setTickInterval(5);
        slider->setTickPosition(QSlider::TicksBothSides);
        slider->setInvertedAppearance(true);   // the minimum at the top: a band's gain is the negated value
        slider->setInvertedControls(true);
        slider->setValue(0);
        // The band's frequency in Hz, kept as text in the "Tag" property.
        slider->setProperty("Tag", QString::number(hz));
        slider->setGeometry(66 + i * 52, 8, 30, 222);
        // The range is the band's limits negated: minimum -20 and maximum 20 give -20..20, while a
        // band from -6 to 12 would give -12..6.
        slider->setRange(int(-band.maximum), int(-band.minimum));
        // The slider holds the negated gain, so a default of 3 dB becomes -3.
        slider->setValue(int(-band.defaultValue));
        slider->setAccessibleName(band.caption);
        picture(page, QString(), band.caption, Words::Label, QRect(56 + i * 52, 234, 50, 18), Qt::AlignCenter);
        const QString key = band.key;
        // The value is negated back, so a slider at -5 stores a gain of 5 for this band.
        connect(slider, &QSlider::valueChanged, this, [this, key](int value) { m_bench.setValue(QStringLiteral("Equalizer"), key, -value); });
    }
    widgets::confineDragToSurfaces(page);
    return page;
}

// Builds the FFT tab: a switch for FFTFilter, the curve display, and frames of options that set
// how the display draws and edits its curve.
QWidget* TransformWindow::buildFftTab()
{
    QWidget* page = newPage();
    auto* check = new QCheckBox(tr("FFTFilter"), page);
    check->setObjectName(QStringLiteral("chFFTFilter"));
    check->setChecked(true);
    check->setGeometry(6, 4, 120, 20);
    connect(check, &QCheckBox::toggled, this, [this](bool on) { m_bench.setChecked(QStringLiteral("FFTFilter"), on); });

    m_display = new CurveDisplay(page);
    m_display->setGeometry(6, 26, 430, 236);
    connect(m_display, &CurveDisplay::curveChanged, this, [this] { m_bench.setCurve(m_display->filterCurve()); });
    // Gives m_bench the display's starting curve, since curveChanged fires only on later edits.
    m_bench.setCurve(m_display->filterCurve());

    const auto frame = [page](const QString& caption, const QRect& place) { return captionedFrame(page, QString(), caption, place); };
    // Adds a radio button to a group under id; the ids are what the idClicked handlers receive.
    const auto option = [](QWidget* parent, QButtonGroup* group, const char* name, const QString& caption, int id, int top, bool on) {
        auto* button = new QRadioButton(caption, parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(6, top, 110, 19);
        button->setChecked(on);
        group->addButton(button, id);
    };

    QFrame* spline = frame(QStringLiteral("SplineType"), QRect(442, 4, 126, 86));
    auto* splineGroup = new QButtonGroup(spline);
    option(spline, splineGroup, "ostNone", QStringLiteral("stNone"), 0, 20, false);
    option(spline, splineGroup, "ostOne", QStringLiteral("stOne"), 1, 40, true);
    option(spline, splineGroup, "ostTwo", QStringLiteral("stTwo"), 2, 60, false);
    // Ids 0 to 2 are cast straight to SplineType, so the buttons' order must follow that enum.
    connect(splineGroup, &QButtonGroup::idClicked, this, [this](int id) { m_display->setSplineType(SplineType(id)); });

    QFrame* visible = frame(QStringLiteral("Visible"), QRect(442, 94, 126, 106));
    struct Flag {
        const char* name;
        bool on;
        void (CurveDisplay::*set)(bool);
    } flags[] = {{"chLogScale", false, &CurveDisplay::setLogScale},
                 {"chGridVisible", true, &CurveDisplay::setGridVisible},
                 {"chScaleXVisible", true, &CurveDisplay::setScaleXVisible},
                 {"chScaleYVisible", true, &CurveDisplay::setScaleYVisible}};
    for (int i = 0; i < 4; ++i) {
        // name + 2 skips the "ch" prefix, so "chLogScale" is captioned "LogScale".
        auto* box = new QCheckBox(QString::fromLatin1(flags[i].name + 2), visible);
        box->setObjectName(QString::fromLatin1(flags[i].name));
        box->setChecked(flags[i].on);
        box->setGeometry(6, 20 + i * 20, 116, 19);
        // Each box calls its CurveDisplay setter through the member pointer in the table.
        connect(box, &QCheckBox::toggled, m_display, flags[i].set);
    }

    QFrame* position = frame(QStringLiteral("MousePosition"), QRect(442, 204, 126, 58));
    m_mousePosition = picture(position, QStringLiteral("lMousePos"), QStringLiteral("0"), Words::Label, QRect(4, 22, 118, 30), Qt::AlignCenter);
    connect(m_display, &CurveDisplay::displayMouseMove, this, [this](int x, int y) {
        // Turns the display's pixel position into curve values and their units.
        m_mousePosition->setText(mousePositionText(m_display->xValueAt(x), m_display->xUnit(), m_display->yValueAt(y), m_display->yUnit()));
    });

    QFrame* border = frame(QStringLiteral("BorderStyle"), QRect(572, 4, 126, 106));
    auto* borderGroup = new QButtonGroup(border);
    option(border, borderGroup, "obNone", QStringLiteral("bNone"), 0, 20, true);
    option(border, borderGroup, "obSingle", QStringLiteral("bSingle"), 1, 40, false);
    option(border, borderGroup, "obLowered", QStringLiteral("bLowered"), 2, 60, false);
    option(border, borderGroup, "obRaised", QStringLiteral("bRaised"), 3, 80, false);
    // The ids 0 to 3 go straight to setBorderStyle.
    connect(borderGroup, &QButtonGroup::idClicked, m_display, &CurveDisplay::setBorderStyle);

    QFrame* steepness = frame(QStringLiteral("SplineSteepnes"), QRect(572, 114, 126, 58));
    auto* steep = new QSlider(Qt::Horizontal, steepness);
    steep->setObjectName(QStringLiteral("sSplineSteepnes"));
    // Steepness runs from 2 to 64 and starts at 32; each change goes straight to the display.
    steep->setRange(2, 64);
    steep->setValue(32);
    steep->setSingleStep(1);
    steep->setPageStep(5);
    steep->setTickInterval(2);
    steep->setTickPosition(QSlider::TicksBelow);
    steep->setGeometry(6, 24, 114, 28);
    steep->setAccessibleName(QStringLiteral("SplineSteepnes"));
    connect(steep, &QSlider::valueChanged, m_display, &CurveDisplay::setSplineSteepness);

    QFrame* size = frame(QStringLiteral("LineArraySize"), QRect(572, 176, 126, 58));
    auto* sizes = new QComboBox(size);
    sizes->setObjectName(QStringLiteral("cbLineArraySize"));
    sizes->addItems({QStringLiteral("128"), QStringLiteral("512"), QStringLiteral("2048"), QStringLiteral("16384")});
    sizes->setCurrentIndex(1);
    sizes->setGeometry(6, 24, 114, 24);
    sizes->setAccessibleName(QStringLiteral("LineArraySize"));

    for (QFrame* f : {spline, visible, position, border, steepness, size})
        widgets::confineDragToSurfaces(f);
    widgets::confineDragToSurfaces(page);
    return page;
}

void TransformWindow::present()
{
    show();
    raise();
    activateWindow();
}

// Stops both jobs and any sound before hiding, so no render or playback outlives the hidden
// window; then tells listeners the window closed.
void TransformWindow::reject()
{
    m_runner.cancel();   // a run going on stops after the block in hand
    m_previewRunner.cancel();
    m_listening.stop();
    hide();
    emit closed();
}

void TransformWindow::chooseInputFile()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Every format the converter reads; the steps write WAV whatever the input.
    dialog.setNameFilters({tr("Audio Files (*.wav *.mp3 *.mp2 *.wma *.ogg *.opus *.flac *.m4a *.vox)"),
                           tr("Wav Files (*.wav)"), tr("All Files (*)")});
    // The dialog opens at the root of the file system.
    dialog.setDirectory(QDir::rootPath());
    const QStringList chosen = widgets::chooseFiles(&dialog);
    // Ignored when nothing, or an empty path, comes back from the dialog.
    if (!chosen.isEmpty() && !chosen.first().isEmpty())
        useInputFile(chosen.first());
}

void TransformWindow::useInputFile(const QString& path)
{
    // Any sound from the previous input is stopped before the input changes.
    m_listening.stop();
    m_bench.setInputPath(path);
    m_inputBox->setText(path);
    Waveform waveform;
    readWaveform(path, m_wave->width(), waveform);   // a file that cannot be read shows no waveform
    m_wave->setWaveform(waveform);
    showSelectionTimes();
}

// Moves the view's selection to the sliders and writes the start and end as times of the input, as
// minutes:seconds.milliseconds.
void TransformWindow::showSelectionTimes()
{
    m_wave->setSelection(m_startSlider->value(), m_endSlider->value());
    const Waveform& wave = m_wave->waveform();
    // A rate of 0 or less means no waveform was read, so both times are cleared.
    if (wave.rate <= 0) {
        m_startTime->setText(QString());
        m_endTime->setText(QString());
        return;
    }
    const Selection selection = selectionFor(m_startSlider->value(), m_endSlider->value(), wave.frames);
    const auto time = [&](qint64 frame) {
        // For example, frame 661500 at 44100 Hz is 15000 ms, shown as "0:15.000"; 3969000 frames
        // is 90000 ms, shown as "1:30.000".
        const qint64 ms = frame * 1000 / wave.rate;
        return QStringLiteral("%1:%2.%3").arg(ms / 60000).arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    };
    m_startTime->setText(time(selection.start));
    // A negative length counts as 0, so an empty selection shows the end at the start.
    m_endTime->setText(time(selection.start + std::max<qint64>(0, selection.length)));
}

// Listen and Preview each stop their own sound; pressed while the other one sounds (or renders),
// they switch to theirs.
bool TransformWindow::listeningToInput() const
{
    // Compares paths, since the preview plays a file of its own and not the input.
    return m_listening.isPlaying() && m_listening.path() == m_bench.inputPath();
}

// Plays the input's selection, or stops it if the input is already playing.
void TransformWindow::listenToSelection()
{
    if (listeningToInput()) {
        m_listening.stop();
        return;
    }
    // Cancelling makes a render in progress end silently, because previewRendered checks
    // cancelRequested.
    m_previewRunner.cancel();
    const Waveform& wave = m_wave->waveform();
    const Selection selection = selectionFor(m_startSlider->value(), m_endSlider->value(), wave.frames);
    // No frames means either an input that fails checkInput, which gets that check's message, or a
    // file that holds no audio.
    if (wave.frames <= 0) {
        const Workbench::RunResult input = m_bench.checkInput();
        showMessage(input != Workbench::RunResult::Done ? Workbench::messageFor(input, m_bench.inputPath())
                                                        : tr("The input holds no audio."));
        return;
    }
    if (selection.length <= 0) {
        showMessage(tr("The selection is empty: move the Start and End positions apart."));
        return;
    }
    // Plays from the selection's first frame for its length.
    if (!m_listening.play(m_bench.inputPath(), selection.start, selection.length)) {
        showMessage(tr("Cannot play the selection: %1").arg(m_listening.errorString()));
        return;
    }
    // Shows Stop until listeningStopped sets the words back.
    m_listen->setWords(tr("Stop"));
    m_playhead->start();
}

void TransformWindow::previewEffects()
{
    // Pressed while rendering or while the preview file plays, Preview only stops.
    if (m_previewRunner.isRunning() || (m_listening.isPlaying() && !listeningToInput())) {
        m_previewRunner.cancel();
        m_listening.stop();
        return;
    }
    m_listening.stop();
    const Workbench::RunResult input = m_bench.checkInput();
    if (input != Workbench::RunResult::Done) {
        showMessage(Workbench::messageFor(input, m_bench.inputPath()));
        return;
    }
    // Only the effects checked on the tab shown are rendered.
    const QStringList steps = m_bench.checkedSteps(m_tabs->currentIndex());
    if (steps.isEmpty()) {
        showMessage(tr("No effect of the shown tab is checked."));
        return;
    }
    // The preview is rendered beside nothing of the user's: a temporary folder of the system's.
    m_previewDir = std::make_unique<QTemporaryDir>();
    if (!m_previewDir->isValid()) {
        showMessage(tr("Cannot make a temporary folder for the preview: %1").arg(m_previewDir->errorString()));
        return;
    }
    // The job captures this local Workbench and not m_bench.
    const Workbench bench = m_bench;
    const QString output = m_previewDir->filePath(QStringLiteral("preview.wav"));
    m_previewFile.clear();
    m_previewError.clear();
    m_preview->setWords(tr("Stop"));
    const bool started = m_previewRunner.start([this, bench, steps, output](JobContext& context) {
        // renderChain fills m_previewError, m_previewFile, m_previewStart and m_previewLength,
        // which previewRendered reads once the job has finished.
        if (!bench.renderChain(steps, output, context, &m_previewError, &m_previewFile, &m_previewStart, &m_previewLength))
            m_previewFile.clear();
    });
    // The runner could not start, so the button goes back to Preview at once.
    if (!started) {
        m_preview->setWords(tr("Preview"));
        showMessage(tr("Cannot make the preview: %1").arg(m_previewRunner.errorString()));
    }
}

void TransformWindow::previewRendered()
{
    // A preview stopped while it rendered stays silent, even when its render got to the end.
    if (m_previewFile.isEmpty() || m_previewRunner.cancelRequested()) {
        m_preview->setWords(tr("Preview"));
        if (!m_previewRunner.cancelRequested())
            showMessage(tr("Cannot make the preview: %1").arg(m_previewError));
        return;
    }
    // Plays the rendered file over the span renderChain reported.
    if (!m_listening.play(m_previewFile, m_previewStart, m_previewLength)) {
        m_preview->setWords(tr("Preview"));
        showMessage(tr("Cannot play the preview: %1").arg(m_listening.errorString()));
    }
}

// Resets both buttons, since either sound may have been the one that stopped; a non-empty
// errorString means playback ended on an error.
void TransformWindow::listeningStopped()
{
    m_playhead->stop();
    m_wave->setPlayhead(-1);
    m_listen->setWords(tr("Listen"));
    m_preview->setWords(tr("Preview"));
    if (!m_listening.errorString().isEmpty())
        showMessage(tr("Playing stopped: %1").arg(m_listening.errorString()));
}

bool TransformWindow::isRunning() const { return m_runner.isRunning(); }

// Runs the checked effects of the shown tab on a worker. Transform and the open button stay
// disabled until runEnded.
void TransformWindow::runTransform()
{
    if (m_runner.isRunning())
        return;
    m_transformButton->setEnabled(false);
    m_openFile->setEnabled(false);
    m_progress->setValue(0);
    m_runLog.clear();
    // Counts the rows already in the tree, so each update adds only the rows that are new.
    m_rowsShown = 0;
    m_report = TransformReport();
    // Takes the bench, the shown tab and the chain choice as they are at this moment.
    const TransformRequest request{m_bench, m_tabs->currentIndex(), m_chain->isChecked()};
    // Kept for runEnded's message about the input.
    m_runInput = request.bench.inputPath();
    if (!m_runner.start([this, request](JobContext& context) { m_report = runTransformJob(request, context, m_runLog); })) {
        // No worker could start, so the reason is recorded and the run ends at once; runEnded
        // shows it because the log is empty.
        m_report.failures.append({QString(), m_runner.errorString()});
        runEnded();
    }
}

void TransformWindow::showProgress(const JobProgress& progress)
{
    showRows(m_runLog.rowsFrom(m_rowsShown));
    // A fraction from 0 to 1, so 0.374 shows as 37.
    m_progress->setValue(int(progress.fraction * 100));
}

void TransformWindow::showRows(const QVector<LogRow>& rows)
{
    for (const LogRow& row : rows) {
        addLogRow(row);
        // The progress bar appears with the first "Start transform" row.
        if (row.operation == QLatin1String("Start transform"))
            m_progress->show();
    }
    m_rowsShown += rows.size();
}

void TransformWindow::runEnded()
{
    // Shows the report's rows that the progress updates did not reach.
    showRows(m_report.log.mid(m_rowsShown));
    m_progress->hide();
    m_transformButton->setEnabled(true);
    m_openFile->setEnabled(true);
    // A failed result gets the message for that result and the input path; a Done result with no
    // log but with failures means the worker never started.
    if (m_report.result != TransformReport::Result::Done)
        showMessage(Workbench::messageFor(m_report.result, m_runInput));
    else if (m_report.log.isEmpty() && !m_report.failures.isEmpty())
        showMessage(m_report.failures.first().reason);   // no worker could be had: the run never started
    emit transformEnded();
}
void TransformWindow::addLogRow(const LogRow& row)
{
    // The first column has no text, only the result's picture.
    auto* item = new QTreeWidgetItem(m_log, {QString(), row.time, row.operation, row.file});
    item->setIcon(0, logPicture(row.picture));
    // The picture kind is also stored as an int under Qt::UserRole.
    item->setData(0, Qt::UserRole, int(row.picture));
    // The tooltip shows the whole file name when the column is too narrow for it.
    item->setToolTip(3, row.file);
    m_log->scrollToItem(item);
}

void TransformWindow::showMessage(const QString& text)
{
    // A warning box with OK only, shown through widgets::showModal.
    QMessageBox box(QMessageBox::Warning, tr("Audio Transform"), text, QMessageBox::Ok, this);
    widgets::showModal(&box);
}

} // namespace tonvera::transform
