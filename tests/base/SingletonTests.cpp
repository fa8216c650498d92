/*
 * Tests the Singleton base. shared() creates the one instance on first use, create() returns null
 * once an instance exists, and existingInstance() looks without creating. Each test class makes
 * its constructor private and befriends its Singleton base, so only the base can construct it.
 */
#include "platform/base/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Counts constructions across all threads to prove that only one took place.
std::atomic<int> g_constructions {0};

class SharedThing : public platform::Singleton<SharedThing> {
    friend class platform::Singleton<SharedThing>;
    SharedThing()
    {
        // The yields widen the window in which other threads can enter shared() while construction
        // is under way.
        ++g_constructions;
        // Give racing threads time to pile up on the lock.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
    }

public:
    int value {7};
};

class NeverUsed : public platform::Singleton<NeverUsed> {
    friend class platform::Singleton<NeverUsed>;
    NeverUsed() = default;
};

} // namespace

TEST(Singleton, ConcurrentFirstUseCreatesOneInstance)
{
    constexpr int kThreads = 8;
    // The latch releases all eight threads at once, so their first calls to shared() race.
    std::latch start(kThreads);
    std::vector<SharedThing*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = &SharedThing::shared();
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(g_constructions.load(), 1);
    for (SharedThing* instance : seen)
        EXPECT_EQ(instance, seen.front());
    EXPECT_EQ(seen.front()->value, 7);

    // No second instance can come into being.
    EXPECT_EQ(SharedThing::create(), nullptr);
    EXPECT_EQ(SharedThing::existingInstance(), seen.front());
    EXPECT_EQ(g_constructions.load(), 1);
}

TEST(Singleton, EachClassHasItsOwnInstanceCreatedOnDemand)
{
    // No instance exists until create is first called.
    EXPECT_EQ(NeverUsed::existingInstance(), nullptr);
    NeverUsed* created = NeverUsed::create();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(&NeverUsed::shared(), created);
    EXPECT_NE(static_cast<void*>(created), static_cast<void*>(SharedThing::existingInstance()));
    // The private constructor and the missing copy constructor keep outside code from making
    // another instance.
    static_assert(!std::is_copy_constructible_v<NeverUsed>);
    static_assert(!std::is_default_constructible_v<NeverUsed>);
}
