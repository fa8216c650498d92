#pragma once

#include "platform/base/RunLoop.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace platform {

// One thread of its own that runs jobs one after another, in the order they were queued, and
// hands each job's result back to the run loop it was queued from:
//
//   WorkQueue::shared().dispatch([bytes] { return decode(bytes); },
//                                [weakThis](Result result) { if (auto protectedThis = weakThis.lock())
//                                protectedThis->use(result); });
//
// The loop is reached through its RunLoopHandle, so a result whose loop has been destroyed is
// dropped instead of being posted to freed memory. A job runs off the loop's thread: it must touch
// nothing the loop's code uses, and whatever it and its completion capture may be destroyed on the
// queue's thread (hold objects of the loop's by weak reference).
class WorkQueue {
public:
    explicit WorkQueue(std::string name);
    // Drops the jobs that have not started, waits for the running one and joins the thread.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // The process's queue for work taken off the main loop; its thread is joined at exit.
    static WorkQueue& shared();

    // Runs `job` on the queue's thread, then `completion` with its result on the loop that is
    // RunLoop::main() at the time of this call. False, with nothing queued, when the queue's
    // thread cannot be started.
    template <typename Job, typename Completion> bool dispatch(Job job, Completion completion)
    {
        return queue([job = std::move(job), completion = std::move(completion)]() mutable -> std::function<void()> {
            return [result = job(), completion = std::move(completion)]() mutable { completion(std::move(result)); };
        });
    }

    // Runs `job` on the queue's thread; the task it returns (if any) then runs on the loop that is
    // RunLoop::main() at the time of this call. False, with nothing queued, when the queue's thread
    // cannot be started.
    bool queue(std::function<std::function<void()>()> job);

private:
    struct Job {
        std::function<std::function<void()>()> work;
        RunLoopHandle replyTo;
    };

    bool startThreadIfNeeded();
    void runJobs();

    std::string m_name;
    std::mutex m_lock;
    std::condition_variable m_wakeUp;
    std::deque<Job> m_jobs;
    bool m_stopping {false};
    std::thread m_thread;
};

} // namespace platform
