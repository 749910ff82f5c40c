// The fair mutex and the request lock built on it: the lock goes to the
// threads in the order they asked for it, the holder that asks again included,
// and stays recursive.
#include "fair_mutex.h"

#include <atomic>
#include <functional>
#include <future>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hand_over_probe.h"
#include "request_lock.h"

namespace {

// Whether another thread could take the lock right now (it lets go at once).
bool FreeForAnotherThread(kv::FairMutex& mutex)
{
    return std::async(std::launch::async, [&] {
               if (!mutex.try_lock())
                   return false;
               mutex.unlock();
               return true;
           }).get();
}

struct ArrivalCase {
    const char* name;
    // Takes the lock, calls probe.InsideLock() and lets go.
    std::function<void(kv::FairMutex&, kvtest::HandOverProbe&)> take;
};

const ArrivalCase kArrivalCases[] = {
    {"Once",
     [](kv::FairMutex& mutex, kvtest::HandOverProbe& probe) {
         const std::lock_guard<kv::FairMutex> hold(mutex);
         probe.InsideLock();
     }},
    {"AgainInsideItsOwnHold",
     [](kv::FairMutex& mutex, kvtest::HandOverProbe& probe) {
         const std::lock_guard<kv::FairMutex> outer(mutex);
         const std::lock_guard<kv::FairMutex> inner(mutex);
         probe.InsideLock();
     }},
    {"ThroughUniqueLock",
     [](kv::FairMutex& mutex, kvtest::HandOverProbe& probe) {
         std::unique_lock<kv::FairMutex> hold(mutex);
         probe.InsideLock();
         hold.unlock();
     }},
    {"RequestLockOfTheJsonInterface",
     [](kv::FairMutex&, kvtest::HandOverProbe& probe) {
         const kv::RequestGuard guard;
         EXPECT_TRUE(guard);
         probe.InsideLock();
     }},
};

void PrintTo(const ArrivalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ArrivalOrderTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivalOrderTest, WaitersAreServedInArrivalOrderBeforeTheHolderAgain)
{
    kv::FairMutex mutex;
    kvtest::HandOverProbe probe;
    const std::vector<int> order = probe.Run([&](int) { GetParam().take(mutex, probe); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0}));
}

INSTANTIATE_TEST_SUITE_P(Locks, ArrivalOrderTest, ::testing::ValuesIn(kArrivalCases),
                         [](const ::testing::TestParamInfo<ArrivalCase>& info) { return info.param.name; });

TEST(FairMutexTest, TheHolderTakesItAgainAndOthersWaitForItsLastRelease)
{
    kv::FairMutex mutex;
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    mutex.unlock();
    mutex.unlock();
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    mutex.unlock();
    EXPECT_TRUE(FreeForAnotherThread(mutex));
}

// The request lock's road inside a callback: a try never jumps the queue,
// even right after the holder let go and before the woken waiter runs.
TEST(FairMutexTest, TryLockNeverPassesAQueuedThread)
{
    kv::FairMutex mutex;
    mutex.lock();
    std::atomic<pid_t> waiter{0};
    std::atomic<bool> leave{false};
    std::thread queued([&] {
        waiter = kvtest::KernelThreadId();
        const std::lock_guard<kv::FairMutex> hold(mutex);
        while (!leave)
            std::this_thread::yield();
    });
    while (waiter == 0)
        std::this_thread::yield();
    EXPECT_TRUE(kvtest::WaitUntilAsleep(waiter));
    mutex.unlock();
    const bool passed = mutex.try_lock();
    if (passed)
        mutex.unlock();
    EXPECT_FALSE(passed) << "it was handed to the queued thread";
    leave = true;
    queued.join();
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
}

}  // namespace
