#include "convert/ui/MirrorWindow.h"

#include "settings/AppState.h"
#include "widgets/Modal.h"
#include "widgets/Twips.h"
#include "widgets/WindowDrag.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;
using tonvera::widgets::twips;
using tonvera::widgets::twipsRect;
using tonvera::widgets::Words;

namespace tonvera::convert {

namespace {

constexpr int BarFull = 6090;   // twips, the bar's width when full
const char* const Formats[] = {"mp3", "ogg", "opus", "m4a", "flac", "wav", "wma"};

// The quality a pass into target makes, as the options' Formats give it.
QString qualityText(modes::Target target, const settings::TargetQualities& q)
{
    const auto rate = [](int kbits) { return QObject::tr("%1 kbit/s").arg(kbits); };
    switch (target) {
    case modes::Target::Mp3:
        return q.mp3Vbr ? QObject::tr("VBR V%1").arg(*q.mp3Vbr) : q.mp3BitRate ? rate(*q.mp3BitRate) : QObject::tr("the encoder's own");
    case modes::Target::Ogg:
        return q.oggBitRate ? rate(*q.oggBitRate) : QObject::tr("the encoder's own");
    case modes::Target::Opus:
        return rate(q.opusBitRate);
    case modes::Target::M4a:
        return q.m4aLossless ? QObject::tr("ALAC, lossless") : QObject::tr("AAC %1").arg(rate(q.aacBitRate));
    case modes::Target::Flac:
        return QObject::tr("level %1").arg(q.flacLevel);
    case modes::Target::Wma:
        return q.wmaProfile ? QObject::tr("profile %1").arg(*q.wmaProfile) : QObject::tr("the encoder's own");
    case modes::Target::Wav:
    case modes::Target::Vox:
        break;
    }
    return QObject::tr("16-bit PCM");
}

QString summaryOf(const MirrorReport& report)
{
    QString text = QObject::tr("%1 converted, %2 retagged, %3 copied, %4 removed, %5 failed.")
                       .arg(report.converted).arg(report.retagged).arg(report.copied).arg(report.removed)
                       .arg(report.failures.size());
    if (report.unchanged > 0)
        text += QObject::tr("\n%1 up to date already.").arg(report.unchanged);
    if (report.stopped)
        text += QObject::tr("\nStopped before the end; no file cut short was kept.");
    if (!report.failures.isEmpty()) {
        text += QObject::tr("\n\nFailed:");
        for (const FileFailure& failure : report.failures)
            text += QStringLiteral("\n%1: %2").arg(failure.source, failure.reason);
    }
    if (!report.kept.isEmpty())
        text += QObject::tr("\n\nKept, not made by the mirror:\n") + report.kept.join(QLatin1Char('\n'));
    return text;
}

} // namespace

MirrorWindow::MirrorWindow(settings::AppState& state, QWidget* owner)
    : BorderlessWindow(QStringLiteral("frmMirror"), 6600, 4650, owner), m_state(state)
{
    setWindowTitle(tr("Mirror library"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    addTitleStrip(tr("Tonvera Library Mirror"));
    // The close image asks first during a run; Escape (reject) only closes an idle window.
    disconnect(this, &BorderlessWindow::closeImageClicked, this, &QDialog::reject);
    connect(this, &BorderlessWindow::closeImageClicked, this, &MirrorWindow::requestClose, Qt::QueuedConnection);

    auto picture = [this](const char* name, const QString& words, Words kind, const QRect& place,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* p = new TextPicture(QString::fromLatin1(name), words, kind, this, align);
        p->setGeometry(place);
        tonvera::widgets::addDragSurface(p);
        return p;
    };
    auto field = [this](const char* name, const QString& accessibleName, const QRect& place) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(accessibleName);
        edit->setGeometry(place);
        return edit;
    };

    picture("imgSource", tr("Source folder:"), Words::Label, twipsRect(240, 570, 1380, 330));
    m_source = field("txtSource", tr("Source folder"), twipsRect(1650, 570, 3510, 330));
    m_source->setToolTip(tr("The folder tree to mirror: every audio file below it is converted"));
    m_browseSource = tonvera::widgets::framedImageButton(this, QStringLiteral("frameBrowseSource"), twipsRect(5280, 570, 1080, 330),
                                                         QStringLiteral("cmdBrowseSource"), tr("Choose the source folder"),
                                                         tr("Browse..."));
    picture("imgMirror", tr("Mirror folder:"), Words::Label, twipsRect(240, 1020, 1380, 330));
    m_mirror = field("txtMirror", tr("Mirror folder"), twipsRect(1650, 1020, 3510, 330));
    m_mirror->setToolTip(tr("Where the mirror goes; made when missing. Files the mirror did not make are left alone"));
    m_browseMirror = tonvera::widgets::framedImageButton(this, QStringLiteral("frameBrowseMirror"), twipsRect(5280, 1020, 1080, 330),
                                                         QStringLiteral("cmdBrowseMirror"), tr("Choose the mirror folder"),
                                                         tr("Browse..."));
    connect(m_browseSource, &QAbstractButton::clicked, this, [this] { browse(m_source, tr("Folder to mirror")); });
    connect(m_browseMirror, &QAbstractButton::clicked, this, [this] { browse(m_mirror, tr("Mirror folder")); });

    picture("imgFormat", tr("Format:"), Words::Label, twipsRect(240, 1470, 1380, 330));
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("cmbFormat"));
    m_format->setAccessibleName(tr("Format"));
    for (const char* format : Formats)
        m_format->addItem(QString::fromLatin1(format));
    m_format->setCurrentText(QStringLiteral("opus"));
    m_format->setGeometry(twipsRect(1650, 1470, 1200, 330));
    m_quality = picture("lblQuality", {}, Words::Label, twipsRect(2970, 1470, 3390, 330));
    m_quality->setToolTip(tr("The quality of the format, chosen in Options, Formats..."));
    connect(m_format, &QComboBox::currentTextChanged, this, &MirrorWindow::showQuality);

    picture("imgCopy", tr("Copy files:"), Words::Label, twipsRect(240, 1920, 1380, 330));
    m_patterns = field("txtCopy", tr("Files copied as they are"), twipsRect(1650, 1920, 4710, 330));
    m_patterns->setText(QStringLiteral("*.jpg,*.png,*.pdf"));
    m_patterns->setToolTip(tr("Other files copied as they are, by name, separated by commas: *.jpg,*.pdf"));

    m_removeGone = new QCheckBox(this);
    m_removeGone->setObjectName(QStringLiteral("chkRemoveGone"));
    m_removeGone->setAccessibleName(tr("Remove files whose source is gone"));
    m_removeGone->setGeometry(twipsRect(1650, 2400, 270, 270));
    m_removeGoneLabel = new ImageButton(QStringLiteral("imgRemoveGone"),
                                        tr("Remove the mirror's files whose source is gone (never a file the mirror did not make)"),
                                        this, {}, tr("Remove files whose source is gone"), Words::Label);
    m_removeGoneLabel->setGeometry(twipsRect(1950, 2370, 4410, 330));
    m_removeGoneLabel->setWordsAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_removeGoneLabel->setFocusPolicy(Qt::NoFocus);   // the box itself takes the focus
    connect(m_removeGoneLabel, &QAbstractButton::clicked, m_removeGone, &QAbstractButton::toggle);

    addRule(QStringLiteral("imgRule"), twipsRect(240, 2865, 6120, 15));

    m_status = picture("lblStatus", {}, Words::Label, twipsRect(240, 3000, 6120, 285), Qt::AlignCenter);
    m_status->setColour(tonvera::widgets::Cyan);
    const tonvera::widgets::ProgressBar progress = tonvera::widgets::progressBar(this, twipsRect(240, 3360, 6120, 255));
    m_barGround = progress.ground;
    m_bar = progress.bar;
    m_progressText = picture("lblProgress", tr("Progress 0 %"), Words::Label, twipsRect(240, 3720, 1800, 300));
    m_progressText->setColour(Qt::white);
    m_files = picture("lblFiles", {}, Words::Label, twipsRect(2040, 3720, 1920, 300));
    m_files->setColour(Qt::white);

    m_start = tonvera::widgets::framedImageButton(this, QStringLiteral("frameStart"), twipsRect(4080, 4110, 1080, 390),
                                                  QStringLiteral("cmdStart"), tr("Start the mirror pass"), tr("Start"));
    m_stopClose = tonvera::widgets::framedImageButton(this, QStringLiteral("frameStopClose"), twipsRect(5280, 4110, 1080, 390),
                                                      QStringLiteral("cmdStopClose"), tr("Close"), tr("Close"));
    connect(m_start, &QAbstractButton::clicked, this, &MirrorWindow::start);
    connect(m_stopClose, &QAbstractButton::clicked, this, [this] {
        if (m_runner.isRunning())
            stop();
        else
            hide();
    });
    setDefaultImage(m_start);

    connect(&m_runner, &JobRunner::progressed, this, &MirrorWindow::showProgress);
    connect(&m_runner, &JobRunner::finished, this, &MirrorWindow::runFinished);

    QWidget* const order[] = {m_source, m_browseSource, m_mirror, m_browseMirror, m_format, m_patterns, m_removeGone, m_start, m_stopClose};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    showQuality();
    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(owner);
}

MirrorWindow::~MirrorWindow() = default;

void MirrorWindow::present()
{
    showQuality();   // the options' qualities may have changed meanwhile
    if (!isVisible()) {
        centreOn(parentWidget());
        if (!m_runner.isRunning())
            m_source->setFocus(Qt::OtherFocusReason);
    }
    show();
    raise();
    activateWindow();
}

void MirrorWindow::showQuality()
{
    const std::optional<modes::Target> target = mirrorTarget(m_format->currentText());
    m_quality->setText(target ? tr("Quality: %1").arg(qualityText(*target, m_state.targetQualities())) : QString());
}

void MirrorWindow::browse(QLineEdit* field, const QString& caption)
{
    QFileDialog dialog(this, caption);
    dialog.setObjectName(QStringLiteral("chooseFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Starts at the field's folder, or the nearest folder above it that exists (a mirror not made yet),
    // else at home.
    QString start = QDir::cleanPath(QDir::fromNativeSeparators(field->text().trimmed()));
    while (QDir::isAbsolutePath(start) && !QFileInfo(start).isDir() && start != QFileInfo(start).path())
        start = QFileInfo(start).path();
    dialog.setDirectory(QDir::isAbsolutePath(start) && QFileInfo(start).isDir() ? start : QDir::homePath());
    const QStringList chosen = tonvera::widgets::chooseFiles(&dialog);
    if (!chosen.isEmpty())
        field->setText(QDir::toNativeSeparators(chosen.first()));
}

bool MirrorWindow::start()
{
    if (m_runner.isRunning())
        return false;
    MirrorRequest request;
    request.source = QDir::cleanPath(QDir::fromNativeSeparators(m_source->text().trimmed()));
    request.mirror = QDir::cleanPath(QDir::fromNativeSeparators(m_mirror->text().trimmed()));
    request.target = mirrorTarget(m_format->currentText()).value_or(modes::Target::Opus);
    request.qualities = m_state.targetQualities();
    for (const QString& pattern : m_patterns->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!pattern.trimmed().isEmpty())
            request.copyPatterns << pattern.trimmed();
    request.deleteGone = m_removeGone->isChecked();

    // A relative folder would be taken from wherever the program was started: only full paths.
    QString problem;
    QLineEdit* wrong = nullptr;
    if (m_source->text().trimmed().isEmpty() || !QDir::isAbsolutePath(request.source)) {
        problem = tr("Give the folder to mirror as a full path, or choose it with Browse...");
        wrong = m_source;
    } else if (m_mirror->text().trimmed().isEmpty() || !QDir::isAbsolutePath(request.mirror)) {
        problem = tr("Give the mirror folder as a full path, or choose it with Browse...");
        wrong = m_mirror;
    } else if (const QString why = mirrorProblem(request); !why.isEmpty()) {
        problem = tr("The mirror cannot start: %1.").arg(why);
        wrong = QFileInfo(request.source).isDir() ? m_mirror : m_source;
    }
    if (!problem.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("Tonvera"), problem, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("mirrorNotStarted"));
        tonvera::widgets::showModal(&box);
        wrong->setFocus(Qt::OtherFocusReason);
        wrong->selectAll();
        return false;
    }

    m_report = MirrorReport();
    m_summaryShown = true;
    showBar(0);
    m_progressText->setText(progressText(0));
    m_files->setText({});
    m_status->setText(tr("Looking over %1").arg(QDir::toNativeSeparators(request.source)));
    m_status->setToolTip({});
    setRunning(true);
    if (!m_runner.start([this, request](JobContext& context) { m_report = mirrorTree(request, context); })) {
        m_report.failures.append({request.source, m_runner.errorString()});
        runFinished();
        return false;
    }
    return true;
}

void MirrorWindow::setRunning(bool running)
{
    for (QWidget* choice : std::initializer_list<QWidget*>{m_source, m_mirror, m_browseSource, m_browseMirror, m_format,
                                                           m_patterns, m_removeGone, m_removeGoneLabel, m_start})
        choice->setEnabled(!running);
    m_stopClose->setEnabled(true);
    m_stopClose->setWords(running ? tr("Stop") : tr("Close"));
    m_stopClose->setToolTip(running ? tr("Stop the pass; no file cut short is kept") : tr("Close"));
    m_stopClose->setAccessibleName(m_stopClose->toolTip());
    if (running) {
        setCursor(Qt::BusyCursor);
        m_stopClose->setFocus(Qt::OtherFocusReason);
    } else {
        unsetCursor();
    }
}

void MirrorWindow::showBar(double fraction)
{
    m_bar->setFixedWidth(qRound(qBound(0.0, fraction, 1.0) * twips(BarFull)));
}

void MirrorWindow::showProgress(const tonvera::JobProgress& progress)
{
    const JobItem* newest = !progress.items.isEmpty() ? &progress.items.last()
                          : !progress.begun.isEmpty() ? &progress.begun.last() : nullptr;
    if (newest && !m_runner.cancelRequested()) {
        QStringList texts;
        for (const JobItem& item : progress.items)
            texts << item.text;
        m_status->setText(m_status->fontMetrics().elidedText(newest->text, Qt::ElideMiddle, m_status->width()));
        m_status->setToolTip(texts.isEmpty() ? newest->text : texts.join(QLatin1Char('\n')));
    }
    showBar(progress.fraction);
    m_progressText->setText(progressText(100.0 * progress.fraction));
    if (progress.itemsTotal > 0)
        m_files->setText(tr("%1 of %2 files").arg(progress.itemsDone).arg(progress.itemsTotal));
}

void MirrorWindow::runFinished()
{
    setRunning(false);
    if (!m_report.stopped) {
        showBar(1.0);
        m_progressText->setText(progressText(100.0));
    }
    m_status->setText(m_report.stopped ? tr("Stopped") : tr("Done"));
    m_status->setToolTip({});
    const QString summary = summaryOf(m_report);
    emit runEnded(summary);
    if (!m_summaryShown)
        return;
    // Over this window while it is shown, else over its owner (the window was closed during the run).
    QWidget* owner = isVisible() ? static_cast<QWidget*>(this) : parentWidget();
    tonvera::widgets::showNote(owner, QStringLiteral("mirrorSummary"), tr("Tonvera"), summary, {},
                               m_report.failures.isEmpty() ? QMessageBox::Information : QMessageBox::Warning);
}

void MirrorWindow::stop()
{
    if (!m_runner.isRunning() || m_runner.cancelRequested())
        return;
    m_runner.cancel();
    m_status->setText(tr("Stopping after the blocks in hand..."));
    m_stopClose->setEnabled(false);
}

void MirrorWindow::stopAndWait()
{
    m_summaryShown = false;
    stop();
    m_runner.wait();
}

bool MirrorWindow::mayStopRun()
{
    if (!m_runner.isRunning())
        return true;
    QMessageBox box(QMessageBox::Question, tr("Tonvera"),
                    tr("A library mirror is going on. Stop it and close?\n\nThe file being converted is not kept; "
                       "the files already mirrored are."),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("closeWhileRunning"));
    QPushButton* stopButton = box.addButton(tr("Stop and close"), QMessageBox::AcceptRole);
    stopButton->setObjectName(QStringLiteral("stopAndClose"));
    QPushButton* keep = box.addButton(tr("Keep mirroring"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepWorking"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    // A run that ends meanwhile takes the question away; the window stays with the run's summary.
    connect(&m_runner, &JobRunner::finished, &box, [&box] { box.done(QDialog::Rejected); });
    tonvera::widgets::showModal(&box);
    return box.clickedButton() == stopButton && m_runner.isRunning();
}

void MirrorWindow::requestClose()
{
    if (!mayStopRun())
        return;
    stop();
    hide();
}

void MirrorWindow::reject()
{
    if (!m_runner.isRunning())
        hide();
}

void MirrorWindow::closeEvent(QCloseEvent* event)
{
    if (!mayStopRun()) {
        event->ignore();
        return;
    }
    // Not through QDialog's close, which goes by reject() and keeps a running window open.
    stop();
    event->accept();
}

} // namespace tonvera::convert
