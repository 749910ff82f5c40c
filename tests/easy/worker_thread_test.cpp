// Detached workers with a 1 MiB stack, and a start that fails cleanly.
#include <future>
#include <limits>
#include <memory>
#include <pthread.h>

#include <gtest/gtest.h>

#include "worker_thread.h"

namespace {

struct ThreadFacts {
    std::size_t stackSize = 0;
    int detachState = -1;
};

TEST(WorkerThread, RunsDetachedWithAOneMebibyteStack)
{
    std::promise<ThreadFacts> facts;
    ASSERT_TRUE(kv::easy::StartDetachedWorker([&] {
        ThreadFacts f;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &f.stackSize);
            pthread_attr_getdetachstate(&attr, &f.detachState);
            pthread_attr_destroy(&attr);
        }
        facts.set_value(f);
    }));
    const ThreadFacts f = facts.get_future().get();
    EXPECT_GE(f.stackSize, kv::easy::kWorkerStackSize);
    EXPECT_LT(f.stackSize, 2 * kv::easy::kWorkerStackSize);
    EXPECT_EQ(f.detachState, PTHREAD_CREATE_DETACHED);
}

TEST(WorkerThread, AFailedStartDropsTheWorkAndCountsNothing)
{
    const int before = kv::easy::RunningWorkers();
    auto job = std::make_shared<int>(0);
    // No system gives a thread a stack of nearly all the address space.
    EXPECT_FALSE(kv::easy::StartDetachedWorker([job] { ++*job; }, std::numeric_limits<std::size_t>::max() / 2));
    EXPECT_EQ(job.use_count(), 1);  // the work was destroyed, not leaked
    EXPECT_EQ(*job, 0);
    EXPECT_EQ(kv::easy::RunningWorkers(), before);
}

}  // namespace
