#include "platform/base/WorkQueue.h"

#include "platform/base/Log.h"

#include <pthread.h>
#include <system_error>

namespace platform {

namespace {

// Thread names are cut to 15 bytes by the system.
constexpr std::size_t kMaximumThreadNameLength = 15;

} // namespace

WorkQueue::WorkQueue(std::string name)
    : m_name(std::move(name))
{
}

WorkQueue::~WorkQueue()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        dropped = std::exchange(m_jobs, {});
    }
    m_wakeUp.notify_one();
    // What the dropped jobs hold is released now, not after the running job has ended.
    dropped.clear();
    if (m_thread.joinable())
        m_thread.join();
}

WorkQueue& WorkQueue::shared()
{
    // Destroyed at exit like any static, which joins its thread.
    static WorkQueue queue("work queue");
    return queue;
}

bool WorkQueue::queue(std::function<std::function<void()>()> job)
{
    Job entry {std::move(job), RunLoop::main().handle()};
    {
        std::lock_guard lock(m_lock);
        if (!startThreadIfNeeded())
            return false;
        m_jobs.push_back(std::move(entry));
    }
    m_wakeUp.notify_one();
    return true;
}

bool WorkQueue::startThreadIfNeeded()
{
    if (m_thread.joinable())
        return true;
    try {
        m_thread = std::thread([this] { runJobs(); });
    } catch (const std::system_error& error) {
        logf("WorkQueue %s: cannot start its thread: %s", m_name.c_str(), error.what());
        return false;
    }
    pthread_setname_np(m_thread.native_handle(), m_name.substr(0, kMaximumThreadNameLength).c_str());
    return true;
}

void WorkQueue::runJobs()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_lock);
            m_wakeUp.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (auto reply = job.work())
            job.replyTo.post(std::move(reply));
    }
}

} // namespace platform
