/*
 * Tests RunLoop timers, posted tasks and TimerHandle lifetimes. Most tests use
 * ScopedSimulatedRunLoop, which stands in as RunLoop::main() for its scope. Its virtual clock
 * moves only through advanceBy or runUntilIdle, which fire whatever falls due. A timer lives only
 * as long as its handle, unless the handle is detached. The last two tests run a RealRunLoop and a
 * cross-thread post through runUntil with a timeout.
 */
#include "platform/base/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using platform::RunLoop;
using platform::ScopedSimulatedRunLoop;
using platform::Timer;
using platform::TimerHandle;

namespace {

// Records each firing as its name and its virtual time since the start. operator<< lets gtest
// print mismatches.
struct Firing {
    std::string name;
    double at;
    bool operator==(const Firing&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Firing& f)
{
    return out << f.name << "@" << f.at;
}

} // namespace

TEST(RunLoop, RepeatingAndOneShotTimersFireInDueOrderAtExactVirtualTimes)
{
    ScopedSimulatedRunLoop loop;
    const double start = loop->monotonicNow();
    std::vector<Firing> firings;
    auto record = [&](const char* name) {
        // The name is captured by value because each call gets a different literal, while firings
        // and loop are captured by reference.
        return [&, name](Timer&) { firings.push_back({name, loop->monotonicNow() - start}); };
    };

    auto refresh = RunLoop::main().scheduleTimer(60.0, true, record("refresh"));
    auto restore = RunLoop::main().scheduleTimer(0.3, false, record("restore"));
    loop->advanceBy(130.0);

    // 130 seconds covers the repeating timer at 60 and 120, and the one-shot at 0.3 comes first.
    const std::vector<Firing> expected {{"restore", 0.3}, {"refresh", 60.0}, {"refresh", 120.0}};
    EXPECT_EQ(firings, expected);
    EXPECT_TRUE(refresh->isValid());
    EXPECT_EQ(loop->monotonicNow() - start, 130.0);
    // The remaining timer is the repeating one; the one-shot was dropped after firing.
    EXPECT_EQ(loop->scheduledTimerCount(), 1u);

    refresh->invalidate();
    loop->advanceBy(60.0);
    EXPECT_EQ(firings.size(), 3u);
    EXPECT_EQ(loop->scheduledTimerCount(), 0u);
}

TEST(RunLoop, PostedTasksRunAtTurnEndInOrderBeforeLaterTimers)
{
    ScopedSimulatedRunLoop loop;
    std::vector<std::string> order;
    // Even a zero-delay timer runs after tasks already posted. A task the timer posts runs only
    // after the timer action returns.
    auto timer = RunLoop::main().scheduleTimer(0, false, [&](Timer&) {
        order.push_back("timer");
        RunLoop::main().post([&] { order.push_back("posted by timer"); });
        order.push_back("timer end");
    });
    RunLoop::main().post([&] { order.push_back("first"); });
    RunLoop::main().post([&] { order.push_back("second"); });
    EXPECT_TRUE(order.empty());
    loop->runUntilIdle();
    const std::vector<std::string> expected {"first", "second", "timer", "timer end", "posted by timer"};
    EXPECT_EQ(order, expected);
}

TEST(RunLoop, ReplacedTimerIsToldApartFromItsSuccessor)
{
    ScopedSimulatedRunLoop loop;
    Timer* current = nullptr;
    int staleFirings = 0;
    int currentFirings = 0;
    auto onFire = [&](Timer& timer) { (&timer == current ? currentFirings : staleFirings)++; };

    auto first = RunLoop::main().scheduleTimer(1.0, false, onFire);
    current = first.get();
    // Replace it without invalidating: the old one still fires, but it is not the current one.
    auto second = RunLoop::main().scheduleTimer(2.0, false, onFire);
    current = second.get();
    loop->advanceBy(3.0);
    EXPECT_EQ(staleFirings, 1);
    EXPECT_EQ(currentFirings, 1);
    EXPECT_FALSE(first->isValid());
}

TEST(RunLoop, TimerInvalidatedFromItsOwnActionAndCancelledPerform)
{
    ScopedSimulatedRunLoop loop;
    int fired = 0;
    // Invalidating from inside its own action stops a repeating timer after two firings.
    auto repeating = RunLoop::main().scheduleTimer(1.0, true, [&](Timer& t) {
        if (++fired == 2)
            t.invalidate();
    });
    bool performed = false;
    auto handle = RunLoop::main().performAfterDelay(5.0, [&] { performed = true; });
    EXPECT_TRUE(handle.isValid());
    handle.invalidate();
    loop->advanceBy(10.0);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(performed);
    EXPECT_FALSE(handle.isValid());
    EXPECT_FALSE(repeating.isValid());

    bool later = false;
    auto perform = RunLoop::main().performAfterDelay(0.7, [&] { later = true; });
    // The perform fires exactly at 0.7 seconds and not a moment earlier.
    loop->advanceBy(0.69);
    EXPECT_FALSE(later);
    loop->advanceBy(0.01);
    EXPECT_TRUE(later);
}

TEST(RunLoop, TimerWhoseHandleGoesNeverFiresAndLetsGoOfItsAction)
{
    ScopedSimulatedRunLoop loop;
    int fired = 0;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    {
        // The handle dies at scope end, which cancels the timer and frees the captured shared_ptr,
        // as watch.expired() checks below.
        auto handle
            = RunLoop::main().scheduleTimer(1.0, true, [&, captured = std::move(captured)](Timer&) { ++fired; });
    }
    // An owner that schedules again replaces its timer: only the newest one runs.
    TimerHandle member = RunLoop::main().performAfterDelay(1.0, [&] { fired += 10; });
    // Assigning a new handle cancels the old timer, so the total is 100, not 110.
    member = RunLoop::main().performAfterDelay(2.0, [&] { fired += 100; });
    loop->advanceBy(5.0);
    EXPECT_EQ(fired, 100);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(loop->scheduledTimerCount(), 0u);
}

TEST(RunLoop, HandleThatOutlivesItsLoopHoldsNothingOfTheAction)
{
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    TimerHandle handle;
    {
        ScopedSimulatedRunLoop loop;
        // The loop is destroyed first, which leaves the handle invalid and frees the action's
        // captures.
        handle = RunLoop::main().scheduleTimer(1.0, false, [captured = std::move(captured)](Timer&) {});
    }
    EXPECT_FALSE(handle.isValid());
    EXPECT_TRUE(watch.expired());
}

TEST(RunLoop, DetachedAndMovedHandlesKeepTheirTasks)
{
    ScopedSimulatedRunLoop loop;
    std::vector<std::string> ran;
    // detach gives up the handle without cancelling, so the task still runs.
    RunLoop::main().performAfterDelay(1.0, [&] { ran.push_back("detached"); }).detach();

    TimerHandle moved;
    {
        auto original = RunLoop::main().performAfterDelay(2.0, [&] { ran.push_back("move-constructed"); });
        // Move construction and then move assignment both carry the same task along.
        TimerHandle constructed(std::move(original));
        moved = std::move(constructed);
    }
    EXPECT_TRUE(moved.isValid());
    loop->advanceBy(3.0);
    const std::vector<std::string> expected {"detached", "move-constructed"};
    EXPECT_EQ(ran, expected);
    EXPECT_FALSE(moved.isValid());
}

TEST(RunLoop, WallClockMovesWithVirtualTime)
{
    // The wall clock starts at the given value and advances by the same amount as virtual time.
    ScopedSimulatedRunLoop loop(1'000'000.0);
    EXPECT_EQ(loop->now(), 1'000'000.0);
    loop->advanceBy(86400);
    EXPECT_EQ(loop->now(), 1'086'400.0);
}

TEST(RunLoop, RealLoopRunsTimersAndPostedTasks)
{
    platform::RealRunLoop loop;
    bool posted = false;
    bool fired = false;
    loop.post([&] { posted = true; });
    auto timer = loop.scheduleTimer(0.01, false, [&](Timer&) { fired = true; });
    // runUntil returns true once the predicate holds, before the five-second limit.
    EXPECT_TRUE(loop.runUntil([&] { return posted && fired; }, std::chrono::seconds(5)));
    EXPECT_EQ(loop.scheduledTimerCount(), 0u);
}

TEST(RunLoop, TaskPostedFromWorkerThreadRunsOnTheLoop)
{
    ScopedSimulatedRunLoop loop;
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    // A post made on another thread runs on the thread that drives the loop.
    std::thread worker([&] { RunLoop::main().post([&] { ranOn = std::this_thread::get_id(); }); });
    EXPECT_TRUE(loop->runUntil([&] { return ranOn != std::thread::id(); }, std::chrono::seconds(5)));
    worker.join();
    EXPECT_EQ(ranOn, mainThread);
}
