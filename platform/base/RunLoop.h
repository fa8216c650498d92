#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GMainContext GMainContext;

namespace platform {

class RunLoop;

// A scheduled timer. The run loop keeps a scheduled timer alive until it is invalidated or, for a
// one-shot timer, until it has fired. Its owner holds it through a TimerHandle.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    double timeInterval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    bool isValid() const { return m_valid; }
    // Monotonic time at which it fires next.
    double fireTime() const { return m_fireTime; }
    const std::any& userInfo() const { return m_userInfo; }

    // Stops the timer for good; safe to call from its own action and more than once.
    void invalidate();
    // Fires it now (the action runs at once); a one-shot timer is invalidated afterwards.
    void fire();

private:
    friend class RunLoop;
    friend class RealRunLoop;
    friend class SimulatedRunLoop;
    Timer(RunLoop& loop, double interval, bool repeats, Action action, std::any userInfo);

    RunLoop* m_loop {nullptr};
    double m_interval {0};
    bool m_repeats {false};
    bool m_valid {true};
    double m_fireTime {0};
    std::uint64_t m_sequence {0};
    Action m_action;
    std::any m_userInfo;
    std::uint32_t m_sourceId {0}; // GLib source of the real loop
};

// Owns a scheduled timer or delayed task: destroying the handle, or assigning another timer to it,
// invalidates the timer. Held as a member, a timer therefore cannot fire after its owner has gone.
// detach() lets the timer run unowned, for the rare task that must happen whoever is left.
class [[nodiscard]] TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<Timer> timer)
        : m_timer(std::move(timer))
    {
    }
    TimerHandle(TimerHandle&&) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { invalidate(); }

    // Whether the timer is still scheduled.
    bool isValid() const { return m_timer && m_timer->isValid(); }
    // The timer, until the handle is invalidated or detached; a fired one-shot timer stays here
    // (no longer valid) so that an action can tell its own timer from a newer one.
    Timer* get() const { return m_timer.get(); }
    Timer* operator->() const { return m_timer.get(); }
    explicit operator bool() const { return m_timer != nullptr; }

    // Stops the timer and empties the handle.
    void invalidate();
    // Empties the handle and leaves the timer scheduled; the run loop keeps it until it has fired.
    void detach() { m_timer.reset(); }

private:
    std::shared_ptr<Timer> m_timer;
};

// Posts tasks to one loop from any thread, and does nothing once that loop is destroyed, so that a
// worker may outlive the loop it reports to. Cheap to copy; got from RunLoop::handle().
class RunLoopHandle {
public:
    RunLoopHandle() = default;

    // Queues `task` on the loop as RunLoop::post does. When the loop is gone (or the handle is
    // empty) the task is dropped on the calling thread and false is returned.
    bool post(std::function<void()> task) const;

private:
    friend class RunLoop;
    struct Link {
        std::mutex lock; // held while posting, so that the loop cannot be destroyed meanwhile
        RunLoop* loop {nullptr};
    };
    explicit RunLoopHandle(std::shared_ptr<Link> link)
        : m_link(std::move(link))
    {
    }

    std::shared_ptr<Link> m_link;
};

// The main run loop. Everything of the app runs on it: touches, timers, animation frames, HTTP and
// web view callbacks. Its clock has two faces: wall time (seconds since 1970) for dates, and a
// monotonic time base for timers and animations.
//
// Two implementations exist: the real loop on GLib's default main context, and a simulated loop for
// tests whose clock moves only when the test advances it, while I/O sources on the same GLib context
// (network transfers) still run in real time.
class RunLoop {
public:
    virtual ~RunLoop();

    // The loop of the process. Created as a real loop on first use unless a test installed another.
    static RunLoop& main();
    // Installs the loop that main() returns; returns the previous one.
    static std::shared_ptr<RunLoop> setMain(std::shared_ptr<RunLoop> loop);

    // Seconds since 1970 (wall clock face).
    virtual double now() const = 0;
    // Seconds on a monotonic time base (timers, animations, frame times).
    virtual double monotonicNow() const = 0;

    // Runs `task` at the end of the current turn, after the code running now has returned, and
    // before timers that come due later. Tasks run in the order they were posted. Safe to call from
    // any thread while the loop lives; a worker that may outlive it posts through handle().
    virtual void post(std::function<void()> task) = 0;

    // Keeps `object` (a strong reference) until the end of the current turn, for an object whose
    // last owner may let go of it while its own code is still running further up the stack.
    template <typename Object> void keepAliveUntilEndOfTurn(Object object)
    {
        post([protectedObject = std::move(object)] {});
    }

    // For posting from other threads: unlike a reference to the loop, the handle stays safe to use
    // after the loop is replaced or destroyed.
    RunLoopHandle handle() const { return RunLoopHandle(m_handleLink); }

    // Schedules a timer on this loop. `action` gets the timer itself, so a handler can tell a stale
    // timer from the one it stored. A repeating timer fires every `interval` seconds from now. The
    // timer runs as long as the returned handle is kept (or detached).
    [[nodiscard]] TimerHandle scheduleTimer(double interval, bool repeats, Timer::Action action,
                                            std::any userInfo = {});

    // Runs `task` once after `delay` seconds, unless the returned handle goes first.
    [[nodiscard]] TimerHandle performAfterDelay(double delay, std::function<void()> task);

    // The GLib context that I/O sources of this loop attach to.
    virtual GMainContext* context() const = 0;

    // Real loop: runs until quit(). Simulated loop: not supported (tests drive it explicitly).
    virtual void run() = 0;
    virtual void quit() = 0;

    // Runs loop iterations until `condition` holds or `realTimeout` of real time has passed; returns
    // whether the condition holds. Virtual time does not move.
    virtual bool runUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds realTimeout = std::chrono::seconds(10))
        = 0;

    // Number of timers still scheduled (valid).
    virtual std::size_t scheduledTimerCount() const = 0;

protected:
    friend class Timer;
    RunLoop();
    // Each implementation calls this first in its destructor, while the loop can still take
    // tasks: from then on posts through handles do nothing.
    void disconnectHandles();
    virtual void addTimer(const std::shared_ptr<Timer>& timer) = 0;
    virtual void removeTimer(Timer& timer) = 0;
    static void fireTimer(Timer& timer);

private:
    std::shared_ptr<RunLoopHandle::Link> m_handleLink;
};

// The app's loop: GLib's default main context with real time.
class RealRunLoop final : public RunLoop {
public:
    RealRunLoop();
    ~RealRunLoop() override;

    double now() const override;
    double monotonicNow() const override;
    void post(std::function<void()> task) override;
    GMainContext* context() const override;
    void run() override;
    void quit() override;
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds realTimeout) override;
    std::size_t scheduledTimerCount() const override;

private:
    void addTimer(const std::shared_ptr<Timer>& timer) override;
    void removeTimer(Timer& timer) override;
    struct State;
    std::unique_ptr<State> m_state;
};

// A loop for tests: virtual time that moves only through advanceBy(), I/O in real time.
class SimulatedRunLoop final : public RunLoop {
public:
    // Starts the virtual clock at the given wall time (seconds since 1970).
    explicit SimulatedRunLoop(double startWallTime = 1'700'000'000.0);
    ~SimulatedRunLoop() override;

    double now() const override;
    double monotonicNow() const override;
    void post(std::function<void()> task) override;
    GMainContext* context() const override;
    void run() override;
    void quit() override;
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds realTimeout) override;
    std::size_t scheduledTimerCount() const override;

    // Moves virtual time forward by `seconds`, firing every timer that comes due on the way in
    // due-time order (the clock reads each timer's own due time while it fires), and running posted
    // tasks after each. Pending I/O events are dispatched first, without waiting for more.
    void advanceBy(double seconds);
    // Runs posted tasks and timers already due, and dispatches ready I/O, until nothing is left to
    // do at the current virtual time.
    void runUntilIdle();
    // Moves both clock faces to an absolute wall time without firing anything (for dated fixtures).
    void setWallTime(double secondsSince1970);

private:
    void addTimer(const std::shared_ptr<Timer>& timer) override;
    void removeTimer(Timer& timer) override;
    bool runPostedTasks();
    bool fireOneDueTimer(double limit);
    struct State;
    std::unique_ptr<State> m_state;
};

// Installs a simulated loop as the main loop for the lifetime of the object (tests).
class ScopedSimulatedRunLoop {
public:
    explicit ScopedSimulatedRunLoop(double startWallTime = 1'700'000'000.0);
    ~ScopedSimulatedRunLoop();
    SimulatedRunLoop& operator*() const { return *m_loop; }
    SimulatedRunLoop* operator->() const { return m_loop.get(); }

private:
    std::shared_ptr<SimulatedRunLoop> m_loop;
    std::shared_ptr<RunLoop> m_previous;
};

} // namespace platform
