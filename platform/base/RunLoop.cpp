#include "platform/base/RunLoop.h"

#include "platform/base/GLibPtr.h"

#include <glib.h>

#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::mutex& mainLoopMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<RunLoop>& mainLoopSlot()
{
    static std::shared_ptr<RunLoop> loop;
    return loop;
}

double realWallNow()
{
    return static_cast<double>(g_get_real_time()) / 1e6;
}
double realMonotonicNow()
{
    return static_cast<double>(g_get_monotonic_time()) / 1e6;
}

} // namespace

// MARK: Timer

Timer::Timer(RunLoop& loop, double interval, bool repeats, Action action, std::any userInfo)
    : m_loop(&loop)
    , m_interval(interval)
    , m_repeats(repeats)
    , m_action(std::move(action))
    , m_userInfo(std::move(userInfo))
{
}

void Timer::invalidate()
{
    if (!m_valid)
        return;
    m_valid = false;
    // The loop may hold the last reference to us.
    auto protectedThis = shared_from_this();
    m_loop->removeTimer(*this);
    // The action may hold the only reference to objects that own this timer; release it later.
    auto action = std::move(m_action);
    m_action = nullptr;
    if (action)
        m_loop->keepAliveUntilEndOfTurn(std::move(action));
}

void Timer::fire()
{
    if (!m_valid)
        return;
    auto protectedThis = shared_from_this();
    auto action = m_action;
    if (action)
        action(*this);
    if (!m_repeats)
        invalidate();
}

// MARK: TimerHandle

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept
{
    if (this != &other) {
        invalidate();
        m_timer = std::move(other.m_timer);
    }
    return *this;
}

void TimerHandle::invalidate()
{
    if (auto timer = std::exchange(m_timer, nullptr))
        timer->invalidate();
}

// MARK: RunLoopHandle

bool RunLoopHandle::post(std::function<void()> task) const
{
    if (m_link) {
        std::lock_guard lock(m_link->lock);
        if (m_link->loop) {
            m_link->loop->post(std::move(task));
            return true;
        }
    }
    // `task` is destroyed on return, outside the lock: its captures may do anything when they go.
    return false;
}

// MARK: RunLoop

RunLoop::RunLoop()
    : m_handleLink(std::make_shared<RunLoopHandle::Link>())
{
    m_handleLink->loop = this;
}

RunLoop::~RunLoop()
{
    disconnectHandles();
}

void RunLoop::disconnectHandles()
{
    std::lock_guard lock(m_handleLink->lock);
    m_handleLink->loop = nullptr;
}

RunLoop& RunLoop::main()
{
    std::lock_guard lock(mainLoopMutex());
    auto& slot = mainLoopSlot();
    if (!slot)
        slot = std::make_shared<RealRunLoop>();
    return *slot;
}

std::shared_ptr<RunLoop> RunLoop::setMain(std::shared_ptr<RunLoop> loop)
{
    std::lock_guard lock(mainLoopMutex());
    return std::exchange(mainLoopSlot(), std::move(loop));
}

TimerHandle RunLoop::scheduleTimer(double interval, bool repeats, Timer::Action action, std::any userInfo)
{
    if (!(interval >= 0) || !std::isfinite(interval))
        interval = 0;
    // A repeating timer of interval 0 would spin; the platform used a small minimum too.
    if (repeats && interval < 0.0001)
        interval = 0.0001;
    std::shared_ptr<Timer> timer(new Timer(*this, interval, repeats, std::move(action), std::move(userInfo)));
    timer->m_fireTime = monotonicNow() + interval;
    addTimer(timer);
    return TimerHandle(std::move(timer));
}

TimerHandle RunLoop::performAfterDelay(double delay, std::function<void()> task)
{
    return scheduleTimer(delay, false, [task = std::move(task)](Timer&) { task(); });
}

void RunLoop::fireTimer(Timer& timer)
{
    if (!timer.m_valid)
        return;
    if (timer.m_repeats)
        timer.m_fireTime += timer.m_interval;
    timer.fire();
}

// MARK: RealRunLoop

struct RealRunLoop::State {
    GPtr<GMainLoop> loop;
    std::mutex tasksLock; // post() may be called from worker threads
    std::deque<std::function<void()>> tasks;
    guint tasksSource {0};
    std::map<Timer*, std::shared_ptr<Timer>> timers;
};

RealRunLoop::RealRunLoop()
    : m_state(std::make_unique<State>())
{
    m_state->loop.reset(g_main_loop_new(nullptr, FALSE));
}

RealRunLoop::~RealRunLoop()
{
    disconnectHandles();
    {
        std::lock_guard lock(m_state->tasksLock);
        if (m_state->tasksSource)
            g_source_remove(m_state->tasksSource);
    }
    std::vector<Timer::Action> actions;
    for (auto& [raw, timer] : m_state->timers) {
        if (timer->m_sourceId)
            g_source_remove(timer->m_sourceId);
        timer->m_valid = false;
        actions.push_back(std::exchange(timer->m_action, nullptr));
    }
    m_state->timers.clear();
    // A handle may still hold its timer: let go of what the action captured, as for any invalidated
    // timer. All timers are invalid first, so that whatever these captures do touches none of them.
    actions.clear();
}

double RealRunLoop::now() const
{
    return realWallNow();
}
double RealRunLoop::monotonicNow() const
{
    return realMonotonicNow();
}
GMainContext* RealRunLoop::context() const
{
    return g_main_context_default();
}

void RealRunLoop::post(std::function<void()> task)
{
    std::lock_guard lock(m_state->tasksLock);
    m_state->tasks.push_back(std::move(task));
    if (m_state->tasksSource)
        return;
    // g_idle_add_full attaches to the default context and wakes it, from any thread.
    m_state->tasksSource = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* state = static_cast<State*>(data);
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard lock(state->tasksLock);
                state->tasksSource = 0;
                // Tasks posted while these run belong to the next turn.
                batch = std::exchange(state->tasks, {});
            }
            for (auto& task : batch)
                task();
            return G_SOURCE_REMOVE;
        },
        m_state.get(), nullptr);
}

void RealRunLoop::run()
{
    g_main_loop_run(m_state->loop.get());
}
void RealRunLoop::quit()
{
    g_main_loop_quit(m_state->loop.get());
}

bool RealRunLoop::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds realTimeout)
{
    const gint64 deadline = g_get_monotonic_time() + realTimeout.count() * 1000;
    while (!condition()) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    return true;
}

std::size_t RealRunLoop::scheduledTimerCount() const
{
    return m_state->timers.size();
}

void RealRunLoop::addTimer(const std::shared_ptr<Timer>& timer)
{
    m_state->timers[timer.get()] = timer;
    struct Context {
        RealRunLoop* loop;
        Timer* timer;
    };
    auto* context = new Context {this, timer.get()};
    const auto ms = static_cast<guint>(std::llround(timer->m_interval * 1000.0));
    timer->m_sourceId = g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            auto* ctx = static_cast<Context*>(data);
            auto it = ctx->loop->m_state->timers.find(ctx->timer);
            if (it == ctx->loop->m_state->timers.end())
                return G_SOURCE_REMOVE;
            auto timer = it->second;
            if (!timer->m_repeats)
                timer->m_sourceId = 0; // this source ends with this call
            fireTimer(*timer);
            return timer->m_repeats && timer->m_valid ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        context, [](gpointer data) { delete static_cast<Context*>(data); });
}

void RealRunLoop::removeTimer(Timer& timer)
{
    if (timer.m_sourceId) {
        // Removing a source from inside its own dispatch is allowed by GLib.
        g_source_remove(timer.m_sourceId);
        timer.m_sourceId = 0;
    }
    auto it = m_state->timers.find(&timer);
    if (it != m_state->timers.end()) {
        auto timer = std::move(it->second);
        m_state->timers.erase(it);
        keepAliveUntilEndOfTurn(std::move(timer));
    }
}

// MARK: SimulatedRunLoop

struct SimulatedRunLoop::State {
    double wallOffset {0}; // wall time = monotonic + wallOffset
    double monotonic {0.0}; // virtual monotonic seconds; starts at 0 so test times are exact
    std::mutex tasksLock; // post() may be called from worker threads
    std::deque<std::function<void()>> tasks;
    // Ordered by due time, then by scheduling order, so timers due together fire as scheduled.
    std::map<std::pair<double, std::uint64_t>, std::shared_ptr<Timer>> queue;
    std::uint64_t nextSequence {1};
    bool quitRequested {false};
};

SimulatedRunLoop::SimulatedRunLoop(double startWallTime)
    : m_state(std::make_unique<State>())
{
    m_state->wallOffset = startWallTime - m_state->monotonic;
}

SimulatedRunLoop::~SimulatedRunLoop()
{
    disconnectHandles();
    std::vector<Timer::Action> actions;
    for (auto& [key, timer] : m_state->queue) {
        timer->m_valid = false;
        actions.push_back(std::exchange(timer->m_action, nullptr));
    }
    m_state->queue.clear();
    // As in the real loop: a handle may outlive the loop, its action's captures do not.
    actions.clear();
}

double SimulatedRunLoop::now() const
{
    return m_state->monotonic + m_state->wallOffset;
}
double SimulatedRunLoop::monotonicNow() const
{
    return m_state->monotonic;
}
GMainContext* SimulatedRunLoop::context() const
{
    return g_main_context_default();
}

void SimulatedRunLoop::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->tasksLock);
        m_state->tasks.push_back(std::move(task));
    }
    // A test waiting in runUntil() sleeps in the GLib context; wake it.
    g_main_context_wakeup(context());
}

void SimulatedRunLoop::run()
{
    g_error("SimulatedRunLoop::run: tests drive the simulated loop explicitly");
}
void SimulatedRunLoop::quit()
{
    m_state->quitRequested = true;
}

std::size_t SimulatedRunLoop::scheduledTimerCount() const
{
    return m_state->queue.size();
}

void SimulatedRunLoop::addTimer(const std::shared_ptr<Timer>& timer)
{
    timer->m_sequence = m_state->nextSequence++;
    m_state->queue.emplace(std::make_pair(timer->m_fireTime, timer->m_sequence), timer);
}

void SimulatedRunLoop::removeTimer(Timer& timer)
{
    auto it = m_state->queue.find({timer.m_fireTime, timer.m_sequence});
    if (it != m_state->queue.end()) {
        auto timer = std::move(it->second);
        m_state->queue.erase(it);
        keepAliveUntilEndOfTurn(std::move(timer));
    }
}

bool SimulatedRunLoop::runPostedTasks()
{
    bool ran = false;
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(m_state->tasksLock);
            batch = std::exchange(m_state->tasks, {});
        }
        if (batch.empty())
            break;
        for (auto& task : batch)
            task();
        ran = true;
    }
    return ran;
}

bool SimulatedRunLoop::fireOneDueTimer(double limit)
{
    if (m_state->queue.empty())
        return false;
    auto it = m_state->queue.begin();
    if (it->first.first > limit)
        return false;
    auto timer = it->second;
    m_state->queue.erase(it);
    if (timer->m_fireTime > m_state->monotonic)
        m_state->monotonic = timer->m_fireTime;
    if (timer->m_repeats) {
        timer->m_fireTime += timer->m_interval;
        timer->m_sequence = m_state->nextSequence++;
        m_state->queue.emplace(std::make_pair(timer->m_fireTime, timer->m_sequence), timer);
        timer->fire();
    } else {
        // A one-shot timer leaves the queue before it fires; fire() then invalidates it.
        timer->fire();
    }
    runPostedTasks();
    return true;
}

void SimulatedRunLoop::runUntilIdle()
{
    for (;;) {
        bool worked = runPostedTasks();
        while (g_main_context_iteration(context(), FALSE))
            worked = true;
        worked = runPostedTasks() || worked;
        worked = fireOneDueTimer(m_state->monotonic) || worked;
        if (!worked)
            return;
    }
}

void SimulatedRunLoop::advanceBy(double seconds)
{
    runUntilIdle();
    const double target = m_state->monotonic + std::max(0.0, seconds);
    while (fireOneDueTimer(target))
        runUntilIdle();
    m_state->monotonic = target;
    runUntilIdle();
}

void SimulatedRunLoop::setWallTime(double secondsSince1970)
{
    m_state->wallOffset = secondsSince1970 - m_state->monotonic;
}

bool SimulatedRunLoop::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds realTimeout)
{
    m_state->quitRequested = false;
    const gint64 deadline = g_get_monotonic_time() + realTimeout.count() * 1000;
    for (;;) {
        runUntilIdle();
        if (condition())
            return true;
        if (m_state->quitRequested || g_get_monotonic_time() >= deadline)
            return condition();
        // Wait a little for I/O; virtual time stays where it is.
        if (!g_main_context_iteration(context(), FALSE))
            g_usleep(500);
    }
}

ScopedSimulatedRunLoop::ScopedSimulatedRunLoop(double startWallTime)
    : m_loop(std::make_shared<SimulatedRunLoop>(startWallTime))
{
    m_previous = RunLoop::setMain(m_loop);
}

ScopedSimulatedRunLoop::~ScopedSimulatedRunLoop()
{
    m_loop->runUntilIdle();
    RunLoop::setMain(std::move(m_previous));
}

} // namespace platform
