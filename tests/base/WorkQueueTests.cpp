/*
 * Tests WorkQueue, which runs jobs one at a time, in order, on one background thread, and hands
 * each job's result to a completion that runs on the run loop that was current when the job was
 * dispatched. ScopedSimulatedRunLoop provides that loop for its scope, and runUntil drives it
 * until a predicate holds or kWait passes. The tests cover a loop destroyed or replaced while its
 * job ran, and a queue destroyed with jobs still pending. Gate and promises hold the worker inside
 * a job, so these moments happen in a fixed order.
 */
#include "platform/base/WorkQueue.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using platform::RunLoop;
using platform::ScopedSimulatedRunLoop;
using platform::WorkQueue;

namespace {

// A generous bound, so a slow machine still passes while a lost completion fails instead of
// hanging the test.
constexpr auto kWait = std::chrono::seconds(10);

// Holds the queue's thread inside a job until released (or until the test ends, so that a failed
// assertion cannot leave the thread waiting forever).
class Gate {
public:
    // A shared_future lets the const waitUntilOpen wait without consuming the future.
    Gate()
        : m_opened(m_open.get_future().share())
    {
    }
    ~Gate() { open(); }
    void open()
    {
        // A second set_value on a promise throws std::future_error, so the exchange lets only the
        // first caller set it, even when both the test and the destructor open the gate.
        if (!m_isOpen.exchange(true))
            m_open.set_value();
    }
    void waitUntilOpen() const { m_opened.wait(); }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened;
    // Guards the single set_value; it is atomic because open may run on the test thread while the
    // worker waits.
    std::atomic<bool> m_isOpen {false};
};

} // namespace

TEST(WorkQueue, RunsJobsInOrderOnOneThreadAndDeliversOnTheLoop)
{
    ScopedSimulatedRunLoop loop;
    WorkQueue queue("test queue");
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> results;
    std::set<std::thread::id> jobThreads;
    std::set<std::thread::id> completionThreads;
    std::mutex jobThreadsLock;
    constexpr int kJobs = 50;

    // Each call dispatches half the jobs; the job returns i, and the queue passes that value to
    // the completion.
    auto queueBatch = [&](int first) {
        for (int i = first; i < first + kJobs / 2; ++i) {
            ASSERT_TRUE(queue.dispatch(
                [&, i] {
                    // Jobs write jobThreads on the worker thread and the test reads it on the main
                    // thread, so it needs the lock; completions run on the loop's thread and need
                    // none.
                    std::lock_guard lock(jobThreadsLock);
                    jobThreads.insert(std::this_thread::get_id());
                    return i;
                },
                [&](int result) {
                    results.push_back(result);
                    completionThreads.insert(std::this_thread::get_id());
                }));
        }
    };
    queueBatch(0);
    // Draining the first batch before the second checks that one worker serves jobs across an idle
    // gap.
    ASSERT_TRUE(loop->runUntil([&] { return results.size() == kJobs / 2; }, kWait));
    // A later batch finds the same thread.
    queueBatch(kJobs / 2);
    ASSERT_TRUE(loop->runUntil([&] { return results.size() == kJobs; }, kWait));

    // Results arrive in dispatch order, 0 through 49.
    for (int i = 0; i < kJobs; ++i)
        EXPECT_EQ(results[i], i);
    EXPECT_EQ(completionThreads, std::set {mainThread});
    // Exactly one worker ran every job, and it was not the main thread.
    ASSERT_EQ(jobThreads.size(), 1u);
    EXPECT_NE(*jobThreads.begin(), mainThread);
}

TEST(WorkQueue, ResultForALoopDestroyedMidJobIsDroppedAndLaterJobsGoOn)
{
    WorkQueue queue("test queue");
    Gate gate;
    std::promise<void> started;
    bool deliveredToTheDeadLoop = false;
    // The shared_ptr is moved into the completion; when the weak_ptr expires, the completion
    // object itself was destroyed, not merely skipped.
    auto dropped = std::make_shared<int>(0);
    std::weak_ptr<int> droppedWatch = dropped;
    {
        // This loop is current at dispatch, so the job's result belongs to it.
        ScopedSimulatedRunLoop doomed;
        ASSERT_TRUE(queue.dispatch(
            [&] {
                started.set_value();
                gate.waitUntilOpen();
                return 1;
            },
            [&, dropped = std::move(dropped)](int) { deliveredToTheDeadLoop = true; }));
        // Waits until the job is running, so the loop is destroyed mid-job.
        started.get_future().wait();
    }
    // The job is still running; its loop has been replaced and destroyed.
    ScopedSimulatedRunLoop next;
    // Job 1 finishes while next is current, yet its result must not go to next.
    gate.open();
    bool nextDelivered = false;
    // This job queues behind the first one; its delivery on next shows the worker went on after
    // the dropped result.
    ASSERT_TRUE(queue.dispatch([] { return 2; }, [&](int result) { nextDelivered = result == 2; }));
    ASSERT_TRUE(next->runUntil([&] { return nextDelivered; }, kWait));
    EXPECT_FALSE(deliveredToTheDeadLoop);
    EXPECT_TRUE(droppedWatch.expired()) << "the undeliverable completion is released";
}

TEST(WorkQueue, ResultForAReplacedLoopThatLivesOnWaitsForThatLoop)
{
    WorkQueue queue("test queue");
    ScopedSimulatedRunLoop original;
    bool delivered = false;
    bool drained = false;
    // Dispatched while original is current, so its result waits for original.
    ASSERT_TRUE(queue.dispatch([] { return 1; }, [&](int) { delivered = true; }));
    {
        ScopedSimulatedRunLoop replacement;
        // Jobs run in order, so once job 2 is delivered job 1 has also finished, yet its result is
        // still held for original.
        ASSERT_TRUE(queue.dispatch([] { return 2; }, [&](int) { drained = true; }));
        ASSERT_TRUE(replacement->runUntil([&] { return drained; }, kWait));
        EXPECT_FALSE(delivered);
    }
    // original outlives the replacement's scope, and running it delivers the held result.
    EXPECT_TRUE(original->runUntil([&] { return delivered; }, kWait));
}

TEST(WorkQueue, DestroyingTheQueueDropsWaitingJobsAndJoinsTheRunningOne)
{
    ScopedSimulatedRunLoop loop;
    auto queue = std::make_unique<WorkQueue>("test queue");
    Gate gate;
    std::promise<void> started;
    std::atomic<bool> runningJobEnded {false};
    std::atomic<bool> waitingJobRan {false};
    auto waitingJobCapture = std::make_shared<int>(0);
    std::weak_ptr<int> waitingJobWatch = waitingJobCapture;

    // queue takes a job that returns a std::function; both jobs here return nullptr.
    ASSERT_TRUE(queue->queue([&]() -> std::function<void()> {
        started.set_value();
        gate.waitUntilOpen();
        runningJobEnded = true;
        return nullptr;
    }));
    // The moved-in capture is released when this job is dropped, which the weak_ptr below
    // observes.
    ASSERT_TRUE(queue->queue([&, capture = std::move(waitingJobCapture)]() -> std::function<void()> {
        waitingJobRan = true;
        return nullptr;
    }));
    started.get_future().wait();

    // The destructor blocks until the running job ends, which needs the gate opened from this
    // thread, so the reset runs on another thread.
    std::thread destroyer([&] { queue.reset(); });
    // The waiting job goes before the destructor waits for the running one.
    while (!waitingJobWatch.expired())
        std::this_thread::yield();
    gate.open();
    destroyer.join();
    // The running job was joined to its end, while the waiting job was released without running.
    EXPECT_TRUE(runningJobEnded);
    EXPECT_FALSE(waitingJobWatch.lock());
    EXPECT_FALSE(waitingJobRan);
}
