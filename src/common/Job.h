// Long work off the window's thread.
//
// A job's body runs on a worker thread of its own and meets the rest of the program only through its
// JobContext: it reads nothing but the request it was given (taken whole when it starts), reports
// progress into the context, and polls the context's cancel token after every block. The JobRunner, an
// object of the window's thread, hands the progress on as one queued signal, at most every 50 ms, with
// the last change always delivered (also when nothing follows it) and once more at the end, so
// deliveries stay in order and a fast job cannot flood the window.
// A body has no result: it fills a report that its caller owns and reads after finished().
// Questions to the user are asked after the job, from what its report says, never from inside it.
#pragma once
#include "common/JobObserver.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tonvera {

// A flag shared by the one who may cancel and the work that polls it; copies share the flag.
class CancelToken {
public:
    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
};

// One piece of a job in hand: a file being converted, a track being read.
struct JobItem {
    int index = -1;         // its place in the request (a list row, from 0)
    QString text;           // what the window shows for it ("Converting /music/a.wav")
    double fraction = 0.0;  // done, 0.0 to 1.0
};

// What a job has done so far, as the window shows it.
struct JobProgress {
    double fraction = 0.0;    // the whole job, 0.0 to 1.0
    QString status;           // a line for the user
    QVector<JobItem> items;   // the pieces in hand, in the order they were begun
    QVector<JobItem> begun;   // the pieces begun since the last delivery, in order (some may have ended)
    int itemsDone = 0;        // pieces ended
    int itemsTotal = 0;       // pieces the job expects, 0 when it does not know
};

// The worker's side of a running job. Every member may be called from any thread (a job may run its
// pieces on several threads at once); the runner reads a snapshot.
class JobContext : public JobObserver {
public:
    explicit JobContext(CancelToken token, std::function<void()> notify);

    const CancelToken& token() const { return m_token; }
    bool stopRequested() override { return m_token.isCancelled(); }

    // The whole job.
    void progress(double fraction) override;
    void status(const QString& text) override;
    void setTotal(int items);

    // The pieces; an item's fraction adds to the whole job's when a total is set. Every piece ends, also
    // one that failed before it was begun.
    void beginItem(int index, const QString& text);
    void itemText(int index, const QString& text);
    void itemProgress(int index, double fraction);
    void endItem(int index);

    JobProgress snapshot() const;
    // For the one who delivers: the snapshot, after which the pieces begun start afresh and the next
    // change asks for a delivery again. notify is called once for the first change after a take(): the
    // deliverer takes when it likes (and must take once it was asked), so no change is left behind.
    JobProgress take();

private:
    void changed();          // with m_mutex held by no one
    JobItem* item(int index); // with m_mutex held
    void updateWhole();      // with m_mutex held

    CancelToken m_token;
    std::function<void()> m_notify;
    mutable std::mutex m_mutex;
    JobProgress m_progress;
    std::atomic<bool> m_deliveryPending{false};   // notified, not yet taken
};

// Runs one body at a time on a worker thread; lives on the window's thread, where its signals arrive.
class JobRunner : public QObject {
    Q_OBJECT
public:
    using Body = std::function<void(JobContext&)>;

    explicit JobRunner(QObject* parent = nullptr);
    // Cancels a running body and waits for it to return.
    ~JobRunner() override;

    // Starts body on a new worker thread; false (with the reason in errorString) when a body is running
    // already or no thread can be had.
    bool start(Body body);
    bool isRunning() const { return m_running; }
    // Asks the running body to stop after the block in hand; finished() follows when it has.
    void cancel();
    bool cancelRequested() const { return m_token.isCancelled(); }
    // The last progress delivered.
    JobProgress progress() const { return m_last; }
    QString errorString() const { return m_error; }
    // Blocks until a running body has returned and finished() was emitted (for a program that is ending).
    void wait();

signals:
    void progressed(const tonvera::JobProgress& progress);
    void finished();

private:
    void deliver(quint64 run);
    void end(quint64 run);

    std::unique_ptr<JobContext> m_context;
    std::thread m_thread;
    CancelToken m_token;
    JobProgress m_last;
    std::chrono::steady_clock::time_point m_lastDelivery{};   // of this run's last progressed()
    QString m_error;
    bool m_running = false;
    quint64 m_run = 0;   // counts the bodies started
};

// Runs work on the calling thread and on workers - 1 more threads at once, and returns when every one has
// returned; when the system refuses a thread, goes on with those it has.
void runOnThreads(int workers, const std::function<void()>& work);

} // namespace tonvera

Q_DECLARE_METATYPE(tonvera::JobProgress)
