#include "convert/ui/ConversionProgressWindow.h"

#include "widgets/Modal.h"
#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "convert/ConversionJob.h"
#include "common/RunSummary.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <utility>

using tonvera::widgets::twips;
using tonvera::widgets::twipsRect;

namespace tonvera::convert {

namespace {
constexpr int BarFull = 5115; // twips
} // namespace

ConversionProgressWindow::ConversionProgressWindow(ConversionRequest request, QWidget* owner)
    : BorderlessWindow(QStringLiteral("frmMP3WAVProgress"), 5835, 2115, owner), m_request(std::move(request))
{
    setWindowTitle(tr("Converting"));
    addTitleStrip(tr("Tonvera File Conversion"));

    auto picture = [this](const char* name, const QString& words, tonvera::widgets::Words kind, const QRect& place,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* p = new tonvera::widgets::TextPicture(QString::fromLatin1(name), words, kind, this, align);
        p->setGeometry(place);
        tonvera::widgets::addDragSurface(p);
        return p;
    };
    picture("Image1", {}, tonvera::widgets::Words::Label, twipsRect(330, 540, 360, 360))->setIcon(QStringLiteral(":/icons/convert.svg"));
    picture("Image2", tr("Converting the checked files"), tonvera::widgets::Words::Title, twipsRect(810, 540, 4695, 360));
    m_status = picture("lblStatus", tr("Converting"), tonvera::widgets::Words::Label, twipsRect(330, 975, 5175, 255), Qt::AlignCenter);
    m_status->setColour(tonvera::widgets::Cyan);
    auto* hidden = picture("Label4", {}, tonvera::widgets::Words::Label, twipsRect(330, 975, 600, 255));
    hidden->hide();

    const tonvera::widgets::ProgressBar progress = tonvera::widgets::progressBar(this, twipsRect(330, 1290, 5175, 255));
    m_barGround = progress.ground;
    m_bar = progress.bar;

    m_progressText = picture("Label1", tr("Progress 0%"), tonvera::widgets::Words::Label, twipsRect(330, 1620, 2700, 300));
    m_progressText->setColour(Qt::white);
    m_files = picture("lblFiles", {}, tonvera::widgets::Words::Label, twipsRect(2400, 1620, 1900, 300),
                      Qt::AlignRight | Qt::AlignVCenter);
    m_files->setColour(Qt::white);

    m_cancel = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame4"), twipsRect(4425, 1590, 1080, 390),
                                        QStringLiteral("cdtomp3"), tr("Cancel"), tr("Cancel"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    connect(m_cancel, &QAbstractButton::clicked, this, &ConversionProgressWindow::stop);

    m_startTimer = new QTimer(this);
    m_startTimer->setObjectName(QStringLiteral("Timer1"));
    m_startTimer->setInterval(800);
    m_startTimer->setSingleShot(true);
    m_startTimer->setTimerType(Qt::PreciseTimer);
    connect(m_startTimer, &QTimer::timeout, this, &ConversionProgressWindow::convertCheckedFiles);
    connect(&m_runner, &JobRunner::progressed, this, &ConversionProgressWindow::showProgress);
    connect(&m_runner, &JobRunner::finished, this, &ConversionProgressWindow::runEnded);

    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(owner);
}

ConversionProgressWindow::~ConversionProgressWindow() = default;

void ConversionProgressWindow::showEvent(QShowEvent* event)
{
    BorderlessWindow::showEvent(event);
    if (!m_started && !m_startTimer->isActive() && !m_converting) {
        m_converting = true;
        m_startTimer->start();
    }
}

void ConversionProgressWindow::convertCheckedFiles()
{
    if (std::exchange(m_started, true))
        return;
    m_startTimer->stop();
    m_converting = true;
    setCursor(Qt::BusyCursor);
    m_clock.start();
    ConversionRequest request = m_request;
    if (!m_runner.start([this, request](JobContext& context) { m_report = convertFiles(request, context); })) {
        m_report = JobReport();
        m_report.failures.append({QString(), m_runner.errorString()});
        runEnded();
    }
}

void ConversionProgressWindow::showProgress(const tonvera::JobProgress& progress)
{
    // The status line names the newest file in hand (or the last begun); its tooltip every file in hand.
    const JobItem* newest = !progress.items.isEmpty() ? &progress.items.last()
                          : !progress.begun.isEmpty() ? &progress.begun.last() : nullptr;
    if (newest) {
        QStringList texts;
        for (const JobItem& item : progress.items)
            texts << item.text;
        m_status->setText(m_status->fontMetrics().elidedText(newest->text, Qt::ElideMiddle, m_status->width()));
        m_status->setToolTip(texts.isEmpty() ? newest->text : texts.join(QLatin1Char('\n')));
    }
    m_bar->setFixedWidth(qRound(qBound(0.0, progress.fraction, 1.0) * twips(BarFull)));
    const QString text = progress.fraction > 0 ? progressText(100.0 * progress.fraction) : QStringLiteral("Progress 0%");
    m_progressText->setText(text);
    if (progress.itemsTotal > 1)
        m_files->setText(tr("%1 of %2 files").arg(progress.itemsDone).arg(progress.itemsTotal));
    // Last, as a receiver may run events: the window may be gone when it returns.
    const QPointer<ConversionProgressWindow> self(this);
    for (const JobItem& item : progress.begun) {
        emit fileInHand(item.index);
        if (self)
            emit statusShown(item.text);
        if (!self)
            return;
    }
    emit progressShown(text);
}

void ConversionProgressWindow::runEnded()
{
    unsetCursor();
    m_converting = false;
    if (!m_report.cancelled) {
        m_bar->setFixedWidth(twips(BarFull));
        m_progressText->setText(QStringLiteral("Progress 100%"));
        emit progressShown(m_progressText->text());
    }
    hide();
    // The run ends with a summary that stays until dismissed: failures (with their reasons) in one
    // message that waits for an answer, a run without them in a note beside the main window.
    const QString failures = failureMessage(m_report);
    RunSummary summary;
    summary.written = m_report.outputs;
    summary.stopped = m_report.cancelled;
    summary.elapsedMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    summary.folder = m_request.outputFolder;
    emit jobEnded(failures);
    if (m_failureBoxShown && !failures.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("Tonvera"), failures.trimmed() + QStringLiteral("\n\n") + summaryText(summary),
                        QMessageBox::Ok, parentWidget());
        box.setObjectName(QStringLiteral("conversionFailures"));
        tonvera::widgets::showModal(&box);
    } else if (m_failureBoxShown && m_started) {
        tonvera::widgets::showNote(parentWidget(), QStringLiteral("conversionSummary"), tr("Tonvera"), summaryText(summary),
                                   summary.written.join(QLatin1Char('\n')));
    }
    deleteLater();
}

void ConversionProgressWindow::stop()
{
    m_converting = false;
    m_runner.cancel();
    close();
}

void ConversionProgressWindow::stopAndWait()
{
    m_failureBoxShown = false;  // the program is ending: the report goes by jobEnded alone
    stop();
    m_runner.wait();
}

void ConversionProgressWindow::reject() { stop(); }

void ConversionProgressWindow::closeEvent(QCloseEvent* event)
{
    m_converting = false;
    m_startTimer->stop();
    m_runner.cancel();
    BorderlessWindow::closeEvent(event);
    // A running job ends after its block and then deletes the window itself.
    if (!m_runner.isRunning())
        deleteLater();
}

} // namespace tonvera::convert
