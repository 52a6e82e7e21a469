#include "cd/ui/CdRunWindows.h"

#include "widgets/Modal.h"
#include "cd/ui/DeleteUnfinishedQuestion.h"
#include "cd/RipLog.h"
#include "common/RunSummary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace tonvera::cd {

CdRunWindows::CdRunWindows(CdRipRequest request, QWidget* owner)
    : QObject(owner), m_request(std::move(request)), m_owner(owner)
{
    connect(&m_runner, &JobRunner::progressed, this, &CdRunWindows::showProgress);
    // Queued: the questions after the run open windows of their own, which must not run inside the
    // runner's signal.
    connect(&m_runner, &JobRunner::finished, this, &CdRunWindows::runEnded, Qt::QueuedConnection);
}

CdRunWindows::~CdRunWindows()
{
    disconnect(&m_runner, nullptr, this, nullptr);
    m_ending = true;
    m_runner.cancel();
    m_runner.wait();
    delete m_window;
}

void CdRunWindows::start()
{
    m_window = new RipProgressWindow(m_owner);
    connect(m_window, &RipProgressWindow::cancelRequested, &m_runner, &JobRunner::cancel);
    m_window->show();
    m_clock.start();
    const CdRipRequest request = m_request;
    if (!m_runner.start([this, request](JobContext& context) { m_report = startCdConvert(request, context); })) {
        m_report.messages.append({m_runner.errorString()});
        QMetaObject::invokeMethod(this, &CdRunWindows::runEnded, Qt::QueuedConnection);
    }
}

void CdRunWindows::showProgress(const tonvera::JobProgress& progress)
{
    if (!m_window || progress.items.isEmpty())
        return;
    // The track being read is the newest in hand; the ones before it are being encoded to their end.
    const JobItem& track = progress.items.last();
    m_window->changeProgress(track.text, float(track.fraction), 1.0f);
    int ordinal = 0, checked = 0;
    for (size_t row = 0; row < m_request.rows.size(); ++row) {
        if (!m_request.rows[row].checked)
            continue;
        ++checked;
        if (int(row) == track.index)
            ordinal = checked;
    }
    m_window->showTrackNumber(ordinal, checked);
    const QString mode = readModeName(m_request.read.mode);
    m_window->showReadState(progress.status.isEmpty() ? mode : mode + QStringLiteral(": ") + progress.status);
    // Shown once the estimate has something to go on.
    const double elapsed = m_clock.elapsed() / 1000.0;
    const bool known = progress.fraction >= 0.02 && elapsed >= 2.0;
    m_window->showTimeLeft(known ? int(elapsed * (1.0 - progress.fraction) / progress.fraction + 0.5) : -1);
}

void CdRunWindows::runEnded()
{
    if (std::exchange(m_ended, true))
        return;
    delete m_window;
    // A program that is ending asks nothing: the track a stop cut short stays under its "(incomplete)" name,
    // as its log says. After a Cancel the user decides.
    if (!m_ending) {
        if (m_report.stopped && !m_report.unfinished.isEmpty()
            && DeleteUnfinishedQuestion::ask(m_owner) == DeleteAnswer::OK) {
            QFile::remove(m_report.unfinished);   // a failure is passed over, as the file may be gone
            m_report.outputs.removeAll(m_report.unfinished);
        }
        showSummary();
    }
    emit finished();
}

void CdRunWindows::endRun()
{
    m_ending = true;
    m_runner.cancel();
    m_runner.wait();
    runEnded();
}

QString CdRunWindows::verdictLines() const
{
    if (!m_request.lookUpAccurateRip && !m_request.lookUpCtdb)
        return {};
    QString lines = QStringLiteral("\n\n") + ripSummaryText(m_report) + QLatin1Char(':');
    for (const TrackReport& track : m_report.tracks) {
        const QString name = track.shownPath.isEmpty() ? tr("Track %1").arg(track.number) : QFileInfo(track.shownPath).fileName();
        lines += QLatin1Char('\n') + name + QStringLiteral(": ") + trackVerdict(track);
    }
    if (!m_report.ctdbRepairNote.isEmpty())
        lines += QLatin1Char('\n') + tr("CTDB repair: %1").arg(m_report.ctdbRepairNote);
    for (const TrackReport& track : m_report.tracks)
        if (!track.ctdbDamagedCopy.isEmpty())
            lines += QLatin1Char('\n') + tr("The damaged %1 is kept as %2.").arg(QFileInfo(track.shownPath).fileName(),
                                                                               QFileInfo(track.ctdbDamagedCopy).fileName());
    return lines;
}

void CdRunWindows::showSummary()
{
    RunSummary summary;
    summary.written = m_report.outputs;
    summary.stopped = m_report.stopped;
    summary.elapsedMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    summary.folder = m_report.trackFolder.isEmpty() ? m_request.outputFolder : m_report.trackFolder;
    for (const TrackReport& track : m_report.tracks)
        if (track.result == RipResult::Failed)
            summary.failures << (track.shownPath.isEmpty() ? tr("Track %1").arg(track.row + 1) : track.shownPath);
    // Every message of the run, once, in this one summary.
    QString text = summaryText(summary);
    for (const RipMessage& message : m_report.messages)
        text += QLatin1Char('\n') + message.text;
    if (!m_report.coverNote.isEmpty())
        text += QLatin1Char('\n') + tr("Cover: %1.").arg(m_report.coverNote);
    text += verdictLines();
    const bool critical = std::any_of(m_report.messages.cbegin(), m_report.messages.cend(),
                                      [](const RipMessage& m) { return m.kind == MessageKind::Critical; });
    const bool suspect = std::any_of(m_report.tracks.cbegin(), m_report.tracks.cend(), trackSuspect);
    const QMessageBox::Icon icon = critical ? QMessageBox::Critical
                                 : !summary.failures.isEmpty() || !m_report.messages.isEmpty() || suspect
                                     ? QMessageBox::Warning
                                     : QMessageBox::Information;
    tonvera::widgets::showNote(m_owner, QStringLiteral("ripSummary"), QCoreApplication::applicationName(), text,
                               summary.written.join(QLatin1Char('\n')), icon);
}

} // namespace tonvera::cd
