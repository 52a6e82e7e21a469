/*
 * Records a job's progress on the worker side and hands it to the window's thread in throttled
 * batches. Setters update one JobProgress under a mutex and then call changed(). Only the first
 * change after a take() posts a queued deliver() to the JobRunner. deliver() takes a snapshot at
 * most once per DeliveryInterval, and the changes that come in meanwhile ride along with it. A run
 * number stamped on every post makes calls from an earlier run do nothing, and end() joins the
 * worker and delivers the final state. runOnThreads splits a piece of work across a number of
 * threads and waits for them all.
 */
#include "common/Job.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <system_error>
#include <vector>

namespace tonvera {

namespace {
// The least time between two progressed() signals of one run. Changes that come in sooner are
// gathered into the next take().
constexpr std::chrono::milliseconds DeliveryInterval{50};
}

JobContext::JobContext(CancelToken token, std::function<void()> notify)
    : m_token(std::move(token)), m_notify(std::move(notify))
{
}

void JobContext::progress(double fraction)
{
    {
        const std::lock_guard lock(m_mutex);
        // Out-of-range input is pinned: 1.2 becomes 1.0, and -0.1 becomes 0.0.
        m_progress.fraction = std::clamp(fraction, 0.0, 1.0);
    }
    changed();
}

void JobContext::status(const QString& text)
{
    {
        const std::lock_guard lock(m_mutex);
        m_progress.status = text;
    }
    changed();
}

void JobContext::setTotal(int items)
{
    {
        const std::lock_guard lock(m_mutex);
        m_progress.itemsTotal = items;
        // A new total changes the whole-job fraction at once, so it is worked out again here.
        updateWhole();
    }
    changed();
}

// A linear search. The pointer stays valid only until items is next appended to or erased from,
// which is why the caller keeps the lock.
JobItem* JobContext::item(int index)
{
    for (JobItem& i : m_progress.items)
        if (i.index == index)
            return &i;
    return nullptr;
}

void JobContext::updateWhole()
{
    // With no total, the fraction stays whatever progress() last set, and there is no division by
    // zero.
    if (m_progress.itemsTotal <= 0)
        return;
    double done = m_progress.itemsDone;
    for (const JobItem& i : m_progress.items)
        done += i.fraction;
    // Example: with a total of 4, 1 piece done and pieces at 0.5 and 0.25 in hand, the fraction is
    // (1 + 0.75) / 4 = 0.4375.
    m_progress.fraction = std::clamp(done / m_progress.itemsTotal, 0.0, 1.0);
}

void JobContext::beginItem(int index, const QString& text)
{
    {
        const std::lock_guard lock(m_mutex);
        // A second beginItem for an index in hand resets that piece instead of adding a duplicate,
        // so its fraction is not counted twice.
        if (JobItem* existing = item(index))
            *existing = {index, text, 0.0};
        else
            m_progress.items.append({index, text, 0.0});
        // The begin is recorded even when the piece ends before the next delivery, so the window
        // still learns of pieces too brief to show up in items.
        m_progress.begun.append({index, text, 0.0});
        updateWhole();
    }
    changed();
}

void JobContext::itemText(int index, const QString& text)
{
    {
        const std::lock_guard lock(m_mutex);
        // An unknown index changes nothing, but a change is still signalled.
        if (JobItem* i = item(index))
            i->text = text;
    }
    changed();
}

void JobContext::itemProgress(int index, double fraction)
{
    {
        const std::lock_guard lock(m_mutex);
        if (JobItem* i = item(index))
            i->fraction = std::clamp(fraction, 0.0, 1.0);
        updateWhole();
    }
    changed();
}

void JobContext::endItem(int index)
{
    {
        const std::lock_guard lock(m_mutex);
        // The piece's partial fraction is dropped and a whole piece is counted instead: an item at
        // 0.9 adds 1 to itemsDone. An index that was never begun is still counted.
        const auto at = std::find_if(m_progress.items.begin(), m_progress.items.end(),
                                     [index](const JobItem& i) { return i.index == index; });
        if (at != m_progress.items.end())
            m_progress.items.erase(at);
        ++m_progress.itemsDone;
        updateWhole();
    }
    changed();
}

JobProgress JobContext::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    // A copy, so the caller can read it without the lock.
    return m_progress;
}

JobProgress JobContext::take()
{
    const std::lock_guard lock(m_mutex);
    JobProgress progress = m_progress;
    // Clearing begun and resetting the flag under the same lock as the copy means that any change
    // after this point asks for a new delivery.
    m_progress.begun.clear();
    m_deliveryPending.store(false);
    return progress;
}

void JobContext::changed()
{
    // exchange lets only the first change since a take() notify. Later ones find the flag set and
    // wait for the same delivery.
    if (!m_deliveryPending.exchange(true))
        m_notify();
}

JobRunner::JobRunner(QObject* parent) : QObject(parent)
{
    // Registration lets JobProgress travel in queued signal connections across threads.
    qRegisterMetaType<tonvera::JobProgress>();
}

JobRunner::~JobRunner()
{
    // The destructor blocks until the body returns, so a body that never polls the token keeps it
    // waiting.
    m_token.cancel();
    if (m_thread.joinable())
        m_thread.join();
}

bool JobRunner::start(Body body)
{
    if (m_running) {
        m_error = QStringLiteral("a job is running already");
        return false;
    }
    // A thread that has returned but was never joined is joined first, since assigning over a
    // joinable std::thread would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    // A new token, so a cancel of the previous run does not stop this one. The context gets a copy
    // that shares its flag.
    m_token = CancelToken();
    m_last = JobProgress();
    // Resetting the time lets the first delivery of a new run go out without waiting.
    m_lastDelivery = {};
    // What a body posts is marked with its run, so that a late post of an earlier run changes nothing.
    const quint64 run = ++m_run;
    m_context = std::make_unique<JobContext>(m_token, [this, run] {
        // The post runs deliver() on the runner's thread, so progressed() is emitted there.
        QMetaObject::invokeMethod(this, [this, run] { deliver(run); }, Qt::QueuedConnection);
    });
    try {
        m_thread = std::thread([this, run, body = std::move(body), context = m_context.get()] {
            body(*context);
            // end() is queued behind any deliver() already posted. A deliver() still pending after
            // end() finds no context and returns.
            QMetaObject::invokeMethod(this, [this, run] { end(run); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        m_error = QStringLiteral("cannot start a worker thread: %1").arg(QString::fromLocal8Bit(e.what()));
        // No thread holds the context, so it can be dropped. m_running stays false.
        m_context.reset();
        return false;
    }
    m_running = true;
    return true;
}

void JobRunner::cancel() { m_token.cancel(); }

void JobRunner::deliver(quint64 run)
{
    // Ignores calls from a previous run, and also calls that arrive after end() has reset the
    // context.
    if (run != m_run || !m_context)
        return;
    // Too soon after the last: the change waits (and gathers the ones after it) until the interval is over.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDelivery < DeliveryInterval) {
        // Example: 20 ms after the last delivery, the timer is set for 30 ms. Rounding up keeps
        // the timer from firing early and rescheduling itself. The pending flag stays set, so no
        // further posts come in meanwhile.
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(m_lastDelivery + DeliveryInterval - now), this,
                           [this, run] { deliver(run); });
        return;
    }
    m_lastDelivery = now;
    m_last = m_context->take();
    emit progressed(m_last);
}

void JobRunner::end(quint64 run)
{
    // The queued end() that follows a wait() finds m_running false and does nothing.
    if (run != m_run || !m_running)
        return;
    if (m_thread.joinable())
        m_thread.join();
    // The final take catches every change, even one held back by a pending throttle timer.
    m_last = m_context->take();
    m_context.reset();
    m_running = false;
    emit progressed(m_last);
    emit finished();
}

void JobRunner::wait()
{
    if (!m_running)
        return;
    // Joins without the event loop, then ends directly.
    m_thread.join();
    end(m_run);
}

void runOnThreads(int workers, const std::function<void()>& work)
{
    std::vector<std::thread> threads;
    // The loop starts at 1 because the calling thread is one of the workers. When workers is 1 or
    // less, work runs only on the caller.
    for (int t = 1; t < workers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Threads made before the refusal keep running, and creation stops there.
            break;
        }
    }
    work();
    for (std::thread& t : threads)
        t.join();
}

} // namespace tonvera
