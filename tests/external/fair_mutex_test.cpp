// The fair mutex and the request lock built on it: the lock goes to the
// threads in the order they asked for it, the holder that asks again included,
// and stays recursive.
#include "fair_mutex.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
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
    // The threads queued for the lock it takes.
    std::function<std::size_t(const kv::FairMutex&)> waiting = [](const kv::FairMutex& m) { return m.Waiting(); };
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
     },
     [](const kv::FairMutex&) { return kv::RequestsWaiting(); }},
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
    const std::vector<int> order =
        probe.Run([&](int) { GetParam().take(mutex, probe); }, [&] { return GetParam().waiting(mutex); });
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
    std::atomic<bool> leave{false};
    std::thread queued([&] {
        const std::lock_guard<kv::FairMutex> hold(mutex);
        while (!leave)
            std::this_thread::yield();
    });
    EXPECT_TRUE(kvtest::WaitUntilQueued([&] { return mutex.Waiting(); }, 1));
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

// A thread cancelled while it waits leaves the queue: the lock goes to the
// thread behind it, never to the one that is gone (which would keep it for
// ever, and every later caller waiting).
TEST(FairMutexTest, AWaiterCancelledInTheQueueIsNeverHandedTheLock)
{
    // Outlives the test should a thread stay stuck on it.
    auto* const mutex = new kv::FairMutex();
    mutex->lock();
    std::thread cancelled([&] {
        mutex->lock();
        mutex->unlock();
    });
    ASSERT_TRUE(kvtest::WaitUntilQueued([&] { return mutex->Waiting(); }, 1));
    std::promise<void> served;
    std::thread behind([&] {
        const std::lock_guard<kv::FairMutex> hold(*mutex);
        served.set_value();
    });
    ASSERT_TRUE(kvtest::WaitUntilQueued([&] { return mutex->Waiting(); }, 2));

    ASSERT_EQ(pthread_cancel(cancelled.native_handle()), 0);
    cancelled.join();
    EXPECT_EQ(mutex->Waiting(), 1u);
    mutex->unlock();
    const bool handedOn = served.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(handedOn) << "the lock went to the cancelled thread";
    if (!handedOn) {
        behind.detach();
        return;
    }
    behind.join();
    EXPECT_TRUE(FreeForAnotherThread(*mutex));
    delete mutex;
}

}  // namespace
