#include "cd/ui/VerifyWindow.h"

#include "cd/CtdbRepair.h"
#include "settings/AppState.h"
#include "settings/ServiceOverrides.h"
#include "widgets/Modal.h"
#include "widgets/Twips.h"
#include "widgets/WindowDrag.h"

#include "widgets/Style.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace tonvera::cd {

using tonvera::widgets::twipsRect;

namespace {

bool repairable(const VerifiedTrack& track)
{
    return track.ctdb.status == CtdbMatch::Differs && track.ctdb.repairable;
}

QString accurateRipLookupText(const AccurateRipLookup& lookup)
{
    switch (lookup.outcome) {
    case AccurateRipLookup::Found:
        return VerifyWindow::tr("%n pressing(s) found", nullptr, int(lookup.pressings.size()));
    case AccurateRipLookup::NotInDatabase:
        return VerifyWindow::tr("the disc is not in the database");
    case AccurateRipLookup::Unavailable:
        break;
    }
    return VerifyWindow::tr("not checked, %1").arg(lookup.why);
}

} // namespace

VerifyRequest verifyRequestFor(const QString& target, const settings::AppState& state)
{
    const settings::ServiceOverrides services = state.serviceOverrides();
    VerifyRequest request;
    request.target = target;
    request.accurateRip.address = settings::ServiceOverrides::orDefault(services.accurateRip, DefaultAccurateRipAddress);
    request.ctdb.source.address = services.ctdb.isEmpty() ? state.lookupOptions().ctdb.toString() : services.ctdb;
    return request;
}

VerifyWindow* VerifyWindow::chooseAndStart(QWidget* owner, const settings::AppState& state)
{
    QFileDialog dialog(owner, tr("Verify folder"), state.outputFolder());
    dialog.setObjectName(QStringLiteral("dlgVerifyFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    const QStringList chosen = widgets::chooseFiles(&dialog);
    if (chosen.isEmpty())
        return nullptr;
    auto* window = new VerifyWindow(verifyRequestFor(chosen.first(), state), owner);
    window->start();
    return window;
}

VerifyWindow::VerifyWindow(VerifyRequest request, QWidget* owner)
    : BorderlessWindow(QStringLiteral("frmVerify"), 7800, 5700, owner), m_request(std::move(request))
{
    setAttribute(Qt::WA_DeleteOnClose);
    addTitleStrip(tr("Verify rip"));
    disconnect(this, &BorderlessWindow::closeImageClicked, this, &QDialog::reject);
    connect(this, &BorderlessWindow::closeImageClicked, this, &VerifyWindow::closeAsked);

    const QFileInfo target(m_request.target);
    m_target = new widgets::TextPicture(QStringLiteral("lblTarget"),
                                        tr("Rip: %1").arg(QDir::toNativeSeparators(target.absoluteFilePath())),
                                        widgets::Words::Heading, this);
    m_target->setGeometry(twipsRect(300, 480, 7200, 300));
    m_target->setToolTip(QDir::toNativeSeparators(target.absoluteFilePath()));
    m_status = new widgets::TextPicture(QStringLiteral("lblStatus"), QString(), widgets::Words::Label, this);
    m_status->setGeometry(twipsRect(300, 820, 7200, 300));
    m_status->setColour(widgets::Cyan);
    m_barGround = widgets::filledBox(this, "picProgress1", twipsRect(300, 1180, 7200, 180), Qt::white);
    m_bar = widgets::filledBox(m_barGround, "picProgress2", twipsRect(0, 0, 1440, 180), widgets::Cyan);

    m_tracks = new QTreeWidget(this);
    m_tracks->setObjectName(QStringLiteral("lstTracks"));
    m_tracks->setGeometry(twipsRect(300, 1500, 7200, 2100));
    m_tracks->setHeaderLabels({tr("Track"), tr("AccurateRip"), tr("CTDB")});
    m_tracks->setRootIsDecorated(false);
    m_tracks->setUniformRowHeights(true);
    m_tracks->setAllColumnsShowFocus(true);
    m_tracks->header()->setStretchLastSection(true);
    m_tracks->header()->setSectionsMovable(false);
    m_tracks->setColumnWidth(0, widgets::twips(2300));
    m_tracks->setColumnWidth(1, widgets::twips(2700));
    m_tracks->setStyleSheet(widgets::controlsStyleSheet());

    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("lblNotes"));
    m_notes->setGeometry(twipsRect(300, 3680, 7200, 1340));
    m_notes->setWordWrap(true);
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notes->setStyleSheet(QStringLiteral("color: #e0e0e0; font-size: 8pt;"));

    m_repair = widgets::framedImageButton(this, QStringLiteral("frmRepair"), twipsRect(300, 5100, 2700, 390),
                                          QStringLiteral("btnRepair"), tr("Repair the tracks that differ"),
                                          tr("Repair"));
    m_repair->parentWidget()->hide();
    connect(m_repair, &QAbstractButton::clicked, this, &VerifyWindow::repair);
    m_close = widgets::framedImageButton(this, QStringLiteral("frmClose"), twipsRect(6000, 5100, 1500, 390),
                                         QStringLiteral("btnClose"), tr("Close"), tr("Close"));
    connect(m_close, &QAbstractButton::clicked, this, &VerifyWindow::closeAsked);
    setTabOrder(m_tracks, m_repair);
    setTabOrder(m_repair, m_close);

    m_busy.setInterval(60);
    connect(&m_busy, &QTimer::timeout, this, &VerifyWindow::moveBusyBar);
    connect(&m_runner, &JobRunner::finished, this, &VerifyWindow::ended, Qt::QueuedConnection);
    for (QWidget* surface : std::initializer_list<QWidget*>{m_target, m_status})
        widgets::addDragSurface(surface);
    widgets::confineDragToSurfaces(this);
    centreOn(owner);
}

VerifyWindow::~VerifyWindow()
{
    disconnect(&m_runner, nullptr, this, nullptr);
    m_runner.cancel();
    m_runner.wait();
}

int VerifyWindow::repairableTracks() const
{
    if (isRunning())
        return 0;
    return int(std::count_if(m_report.tracks.cbegin(), m_report.tracks.cend(), repairable));
}

void VerifyWindow::start()
{
    show();
    run(false);
}

void VerifyWindow::run(bool repair)
{
    m_repairing = repair;
    m_status->setText(repair ? tr("Repairing the tracks from the CUETools database's parity...")
                             : tr("Reading the tracks and asking AccurateRip and the CUETools database..."));
    m_repair->parentWidget()->hide();
    m_barGround->show();
    m_busy.start();
    VerifyRequest request = m_request;
    request.ctdb.repair = repair;
    m_report = {};
    const bool started = m_runner.start([this, request](JobContext& context) mutable {
        const auto stopped = [token = context.token()] { return token.isCancelled(); };
        request.accurateRip.cancelled = stopped;
        request.ctdb.source.cancelled = stopped;
        VerifyReport report;
        QString why;
        const bool found = verifyRip(request.target, request.accurateRip, &report, &why, &request.ctdb);
        // Read by the window's thread once finished() has come.
        m_report = std::move(report);
        m_found = found;
        m_why = why;
    });
    if (!started) {
        m_found = false;
        m_why = m_runner.errorString();
        QMetaObject::invokeMethod(this, &VerifyWindow::ended, Qt::QueuedConnection);
    }
}

void VerifyWindow::moveBusyBar()
{
    const int room = m_barGround->width() - m_bar->width();
    m_busyStep = (m_busyStep + 1) % 40;
    const int step = m_busyStep < 20 ? m_busyStep : 40 - m_busyStep;
    m_bar->move(room * step / 20, 0);
}

void VerifyWindow::ended()
{
    m_busy.stop();
    m_barGround->hide();
    if (m_closeWhenDone) {
        QDialog::reject();
        return;
    }
    showResult();
    m_repairing = false;
    emit runEnded();
}

void VerifyWindow::showResult()
{
    m_tracks->clear();
    if (!m_found) {
        m_status->setText(tr("Nothing was verified."));
        m_notes->setText(m_why);
        return;
    }
    int onDisc = 0, vouched = 0, unreadable = 0, refuted = 0;
    QStringList notes;
    for (const VerifiedTrack& track : m_report.tracks) {
        QString name = track.number == 0 ? tr("0 (hidden)") : QString::number(track.number);
        name += QStringLiteral("  ") + track.shownName;
        QString accurateRip, ctdb;
        onDisc += track.number != 0 ? 1 : 0;
        if (!track.read) {
            accurateRip = tr("unreadable: %1").arg(track.error);
            ++unreadable;
        } else if (track.number == 0) {
            accurateRip = tr("hidden track, not in AccurateRip");
        } else {
            accurateRip = accurateRipText(track.match);
            ctdb = ctdbText(track.ctdb);
            if (!track.damagedCopy.isEmpty())
                ctdb = tr("%1, repaired").arg(ctdb);
            const bool good = track.match.status == AccurateRipMatch::Accurate || track.ctdb.status == CtdbMatch::Accurate;
            vouched += good ? 1 : 0;
            refuted += !good && (track.match.status == AccurateRipMatch::NotAccurate || track.ctdb.status == CtdbMatch::Differs)
                           ? 1 : 0;
        }
        if (track.differsFromLog() && track.damagedCopy.isEmpty())
            name += tr(" (differs from its log)");
        auto* row = new QTreeWidgetItem(m_tracks, {name, accurateRip, ctdb});
        for (int column = 0; column < 3; ++column)
            row->setToolTip(column, row->text(column));
        if (!track.damagedCopy.isEmpty())
            notes << tr("Track %1: %n sample(s) repaired; the damaged file is kept as %2.", nullptr, int(track.repairSamples))
                         .arg(track.number)
                         .arg(QDir::toNativeSeparators(track.damagedCopy));
        else if (!track.repairError.isEmpty())
            notes << tr("Track %1: NOT repaired, the file is as it was: %2").arg(track.number).arg(track.repairError);
    }
    QStringList summary{tr("%1 of %2 track(s) accurate").arg(vouched).arg(onDisc)};
    if (refuted != 0)
        summary << tr("%1 NOT accurate").arg(refuted);
    if (unreadable != 0)
        summary << tr("%1 unreadable").arg(unreadable);
    const int mendable = repairableTracks();
    if (mendable != 0)
        summary << tr("%1 repairable").arg(mendable);
    m_status->setText(summary.join(QStringLiteral(", ")));
    notes.prepend(tr("CTDB: %1").arg(ctdbLookupText(m_report.ctdb)));
    notes.prepend(tr("AccurateRip: %1").arg(accurateRipLookupText(m_report.lookup)));
    if (m_report.hasLog() && m_report.logCheck != LogCheck::Intact)
        notes << (m_report.logCheck == LogCheck::Edited ? tr("The rip log was edited since it was written: its CRCs prove nothing.")
                                                        : tr("The rip log has no checksum line."));
    if (!m_report.repairNote.isEmpty())
        notes << tr("CTDB repair: %1").arg(m_report.repairNote);
    m_notes->setText(notes.join(QLatin1Char('\n')));
    m_notes->setToolTip(m_notes->text());
    if (mendable != 0) {
        m_repair->setWords(tr("Repair %n track(s)", nullptr, mendable));
        m_repair->parentWidget()->show();
    }
}

void VerifyWindow::repair()
{
    if (isRunning() || repairableTracks() == 0)
        return;
    run(true);
}

bool VerifyWindow::askToStop(bool quitting)
{
    const QString question = quitting ? tr("Stop it and quit?") : tr("Stop it?");
    const QString text = m_repairing
                             ? tr("A repair is going on. %1\n\nThe tracks it has begun are repaired to their end "
                                  "first; each keeps its damaged file beside it.").arg(question)
                             : tr("A rip is being verified. %1").arg(question);
    QMessageBox box(QMessageBox::Question, tr("Tonvera"), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("stopVerifying"));
    QPushButton* stop = box.addButton(quitting ? tr("Stop and quit") : tr("Stop"), QMessageBox::AcceptRole);
    stop->setObjectName(QStringLiteral("stopRun"));
    QPushButton* keep = box.addButton(tr("Keep going"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepRunning"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    widgets::showModal(&box);
    if (box.clickedButton() != stop)
        return false;
    m_runner.cancel();
    return true;
}

bool VerifyWindow::mayQuit()
{
    if (!isRunning())
        return true;
    if (!askToStop(true))
        return false;
    m_closeWhenDone = true;
    hide();
    return true;
}

void VerifyWindow::closeAsked()
{
    if (isRunning()) {
        if (!askToStop(false))
            return;
        if (isRunning()) {
            // Closes once the run has returned.
            m_closeWhenDone = true;
            hide();
            return;
        }
    }
    QDialog::reject();
}

void VerifyWindow::reject() { closeAsked(); }

} // namespace tonvera::cd
