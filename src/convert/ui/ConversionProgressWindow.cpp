#include "convert/ui/ConversionProgressWindow.h"

#include "widgets/Modal.h"
#include "widgets/PendingEvents.h"
#include "widgets/WindowDrag.h"
#include "widgets/Twips.h"
#include "convert/ConversionJob.h"
#include "settings/AppState.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>

using tonvera::widgets::twips;
using tonvera::widgets::twipsRect;

namespace tonvera::convert {

namespace {
constexpr int BarFull = 5115; // twips
} // namespace

// The rows of the file list as the job reads them, each at the moment it is reached.
class FileListRows : public ConversionList {
public:
    FileListRows(QTreeWidget* list, ConversionProgressWindow* window) : m_list(list), m_window(window) {}
    int count() const override { return m_list ? m_list->topLevelItemCount() : 0; }
    bool isChecked(int row) const override { return item(row) && item(row)->checkState(0) == Qt::Checked; }
    QString path(int row) const override { return item(row) ? item(row)->text(0) : QString(); }
    QString fileName(int row) const override { return item(row) ? item(row)->text(2) : QString(); }
    void select(int row) override
    {
        m_window->m_currentRow = row + 1;
        m_window->m_currentFile = path(row);
        if (item(row))
            m_list->setCurrentItem(item(row));
    }

private:
    QTreeWidgetItem* item(int row) const { return m_list ? m_list->topLevelItem(row) : nullptr; }
    QPointer<QTreeWidget> m_list;
    ConversionProgressWindow* m_window;
};

class ConversionProgressWindow::Observer : public ConversionObserver {
public:
    explicit Observer(ConversionProgressWindow* window) : m_window(window) {}
    void status(const QString& text) override
    {
        // A long path is shortened in its middle; the whole text stays in the tooltip.
        m_window->m_status->setText(
            m_window->m_status->fontMetrics().elidedText(text, Qt::ElideMiddle, m_window->m_status->width()));
        m_window->m_status->setToolTip(text);
        emit m_window->statusShown(text);
    }
    void progress(double fraction) override
    {
        m_window->m_bar->setFixedWidth(qRound(qBound(0.0, fraction, 1.0) * twips(BarFull)));
    }
    void progressText(const QString& text) override
    {
        m_window->m_progressText->setText(text);
        emit m_window->progressShown(text);
    }
    void letEventsRun() override { widgets::runPendingEvents(); }
    bool stopRequested() override { return !m_window->m_converting; }

private:
    ConversionProgressWindow* m_window;
};

ConversionProgressWindow::ConversionProgressWindow(QTreeWidget* list, settings::AppState& state,
                                                   std::function<QString()> outputFolder, QWidget* owner)
    : BorderlessWindow(QStringLiteral("frmMP3WAVProgress"), 5835, 2115, owner), m_list(list), m_state(state),
      m_outputFolder(std::move(outputFolder))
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

    m_barGround = new QWidget(this);
    m_barGround->setObjectName(QStringLiteral("picProgress1"));
    m_barGround->setGeometry(twipsRect(330, 1290, 5175, 255));
    m_barGround->setStyleSheet(QStringLiteral("#m_barGround { background: #ffffff; border-radius: 2px; }"));
    m_bar = new QWidget(m_barGround);
    m_bar->setObjectName(QStringLiteral("picProgress2"));
    m_bar->setGeometry(twips(30), twips(30), 0, twips(195));
    m_bar->setStyleSheet(QStringLiteral("#m_bar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                               "stop:0 #40f0ff, stop:1 #00a8c0); border-radius: 1px; }"));

    m_progressText = picture("Label1", tr("Progress 0%"), tonvera::widgets::Words::Label, twipsRect(330, 1620, 2700, 300));
    m_progressText->setColour(Qt::white);

    m_cancel = tonvera::widgets::framedImageButton(this, QStringLiteral("Frame4"), twipsRect(4425, 1590, 1080, 390),
                                        QStringLiteral("cdtomp3"), tr("Cancel"), tr("Cancel"));
    setStyleSheet(tonvera::widgets::controlsStyleSheet());
    connect(m_cancel, &QAbstractButton::clicked, this, &ConversionProgressWindow::stop);

    m_startTimer = new QTimer(this);
    m_startTimer->setObjectName(QStringLiteral("Timer1"));
    m_startTimer->setInterval(800);
    m_startTimer->setTimerType(Qt::PreciseTimer);
    connect(m_startTimer, &QTimer::timeout, this, &ConversionProgressWindow::tick);

    tonvera::widgets::confineDragToSurfaces(this);
    centreOn(owner);
}

ConversionProgressWindow::~ConversionProgressWindow() = default;

void ConversionProgressWindow::activate()
{
    m_converting = true;
    m_startTimer->start();
}

void ConversionProgressWindow::showEvent(QShowEvent* event)
{
    BorderlessWindow::showEvent(event);
    activate();
}

void ConversionProgressWindow::changeEvent(QEvent* event)
{
    BorderlessWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        activate();
}

void ConversionProgressWindow::tick()
{
    if (m_state.conversionRunning())
        return; // a job is running (in this window or another): never a second one inside it
    m_startTimer->stop();
    convertCheckedFiles();
}

void ConversionProgressWindow::convertCheckedFiles()
{
    if (m_state.conversionRunning())
        return;
    m_state.setConversionRunning(true);
    m_running = true;
    FileListRows rows(m_list, this);
    Observer observer(this);
    setCursor(Qt::WaitCursor);
    const JobReport report = tonvera::convert::convertCheckedFiles(
        rows, [this] { return m_state.mode(); }, m_outputFolder(), observer);
    unsetCursor();
    m_state.setConversionRunning(false);
    m_running = false;
    m_startTimer->stop();
    hide();
    // Failures are reported once, in one message, after the run.
    const QString failures = failureMessage(report);
    emit jobEnded(failures);
    if (!failures.isEmpty() && m_failureBoxShown) {
        QMessageBox box(QMessageBox::Warning, tr("Tonvera"), failures.trimmed(), QMessageBox::Ok, parentWidget());
        box.setObjectName(QStringLiteral("conversionFailures"));
        tonvera::widgets::showModal(&box);
    }
    deleteLater();
}

void ConversionProgressWindow::stop()
{
    m_converting = false;
    close();
}

void ConversionProgressWindow::reject() { stop(); }

void ConversionProgressWindow::closeEvent(QCloseEvent* event)
{
    m_converting = false;
    m_startTimer->stop();
    BorderlessWindow::closeEvent(event);
    // The running job ends after its block and then deletes the window itself.
    if (!m_running)
        deleteLater();
}

} // namespace tonvera::convert
