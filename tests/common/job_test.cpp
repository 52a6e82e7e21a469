// The job runner: a body on a worker thread, progress delivered in order on the runner's thread, cancel,
// a runner destroyed while its body runs, and a context reported into from several threads at once.
#include "common/Job.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tonvera;

TEST(JobRunner, RunsTheBodyOnAWorkerAndDeliversTheLastProgressThenFinished)
{
    JobRunner runner;
    QSignalSpy finished(&runner, &JobRunner::finished);
    QVector<double> seen;
    QObject::connect(&runner, &JobRunner::progressed, [&](const JobProgress& p) {
        EXPECT_EQ(QThread::currentThread(), runner.thread()) << "delivered on the runner's thread";
        if (!seen.isEmpty()) {
            EXPECT_GE(p.fraction, seen.last()) << "deliveries stay in order";
        }
        seen << p.fraction;
    });
    std::thread::id worker;
    int report = 0;
    ASSERT_TRUE(runner.start([&](JobContext& context) {
        worker = std::this_thread::get_id();
        context.setTotal(1000);
        for (int i = 0; i < 1000; ++i) {
            context.beginItem(i, QStringLiteral("item %1").arg(i));
            context.itemProgress(i, 0.5);
            context.endItem(i);
        }
        report = 42;
    }));
    EXPECT_TRUE(runner.isRunning());
    EXPECT_FALSE(runner.start([](JobContext&) {})) << "one body at a time";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(report, 42);
    EXPECT_FALSE(runner.isRunning());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_LT(seen.size(), 1000) << "a fast job does not flood the window";
    EXPECT_EQ(seen.last(), 1.0);
    EXPECT_EQ(runner.progress().itemsDone, 1000);
    EXPECT_TRUE(runner.progress().items.isEmpty());

    // The runner takes the next body once the last one has ended.
    seen.clear();
    ASSERT_TRUE(runner.start([](JobContext& context) { context.status(QStringLiteral("again")); }));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(runner.progress().status, "again");
}

TEST(JobRunner, CancelStopsTheBodyAndADestroyedRunnerWaitsForIt)
{
    std::atomic<int> blocks{0};
    auto body = [&](JobContext& context) {
        while (!context.stopRequested()) {
            ++blocks;
            context.progress(0.5);
            QThread::msleep(1);
        }
    };
    {
        JobRunner runner;
        QSignalSpy finished(&runner, &JobRunner::finished);
        ASSERT_TRUE(runner.start(body));
        ASSERT_TRUE(QTest::qWaitFor([&] { return blocks > 3; }, 10000));
        runner.cancel();
        EXPECT_TRUE(runner.cancelRequested());
        ASSERT_TRUE(finished.wait(10000));
    }
    std::atomic<bool> ended{false};
    {
        JobRunner runner;
        ASSERT_TRUE(runner.start([&](JobContext& context) {
            body(context);
            ended = true;
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return blocks > 10; }, 10000));
    }  // the destructor cancels and joins
    EXPECT_TRUE(ended);
    // wait() ends a running body at once, for a program that is ending.
    JobRunner runner;
    QSignalSpy finished(&runner, &JobRunner::finished);
    ASSERT_TRUE(runner.start(body));
    runner.cancel();
    runner.wait();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(runner.isRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1) << "finished once, not again from the queued end";
}

// A change right after a delivery, with nothing after it for long (a secure test read, a look-up), still
// reaches the window while the body runs on.
TEST(JobRunner, TheLastChangeArrivesAlsoWhenItFollowsADeliveryClosely)
{
    JobRunner runner;
    QSignalSpy finished(&runner, &JobRunner::finished);
    std::atomic<bool> firstSeen{false}, release{false};
    QObject::connect(&runner, &JobRunner::progressed, [&](const JobProgress& p) {
        firstSeen = firstSeen || p.status == "first";
    });
    const auto waitFor = [](const std::atomic<bool>& flag, JobContext& context) {
        while (!flag && !context.stopRequested())
            std::this_thread::yield();
    };
    ASSERT_TRUE(runner.start([&](JobContext& context) {
        context.status(QStringLiteral("first"));
        waitFor(firstSeen, context);   // delivered: the next change comes within the interval
        context.status(QStringLiteral("last"));
        waitFor(release, context);
    }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runner.progress().status == "last"; }, 5000));
    EXPECT_TRUE(runner.isRunning()) << "delivered while the body runs, not only at its end";
    release = true;
    ASSERT_TRUE(finished.wait(10000));
}

TEST(JobContext, ItemsFromSeveralThreadsAddUpToTheWholeJob)
{
    std::atomic<int> notified{0};
    JobContext context(CancelToken(), [&] { ++notified; });
    context.setTotal(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&context, t] {
            for (int i = 2 * t; i < 2 * t + 2; ++i) {
                context.beginItem(i, QString::number(i));
                for (int k = 1; k <= 100; ++k)
                    context.itemProgress(i, k / 100.0);
                context.endItem(i);
            }
        });
    for (std::thread& t : threads)
        t.join();
    const JobProgress end = context.snapshot();
    EXPECT_EQ(end.itemsDone, 8);
    EXPECT_DOUBLE_EQ(end.fraction, 1.0);
    EXPECT_EQ(notified, 1) << "one delivery asked for until the first is taken";
    EXPECT_EQ(context.take().begun.size(), 8) << "every piece begun is named once";
    EXPECT_TRUE(context.take().begun.isEmpty());
    context.endItem(99);  // a piece that failed before it was begun ends too
    EXPECT_EQ(context.snapshot().itemsDone, 9);
}
