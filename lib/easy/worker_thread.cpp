// Detached worker threads with a fixed stack size, and the values each thread owns.
#include "worker_thread.h"

#include <atomic>
#include <memory>
#include <pthread.h>

#include "export_guard.h"

namespace kv::easy {
namespace {

std::atomic<int> running{0};

void* RunWorker(void* argument)
{
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(argument));
    // An exception would end the process from this thread: the work is dropped.
    GuardExport(*work);
    running.fetch_sub(1);
    return nullptr;
}

// Destroys the attributes however the start ends.
struct ThreadAttributes {
    pthread_attr_t attr;
    bool ready = pthread_attr_init(&attr) == 0;
    ~ThreadAttributes()
    {
        if (ready)
            pthread_attr_destroy(&attr);
    }
};

}  // namespace

bool StartDetachedWorker(std::function<void()> work, std::size_t stackSize)
{
    ThreadAttributes attributes;
    if (!attributes.ready || pthread_attr_setstacksize(&attributes.attr, stackSize) != 0 ||
        pthread_attr_setdetachstate(&attributes.attr, PTHREAD_CREATE_DETACHED) != 0)
        return false;
    auto job = std::make_unique<std::function<void()>>(std::move(work));
    running.fetch_add(1);
    pthread_t thread;
    if (pthread_create(&thread, &attributes.attr, RunWorker, job.get()) != 0) {
        running.fetch_sub(1);
        return false;
    }
    job.release();  // the thread owns it now
    return true;
}

int RunningWorkers()
{
    return running.load();
}

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned));

PerThreadSlot::PerThreadSlot(void (*destroy)(void*))
{
    pthread_key_t key;
    made_ = pthread_key_create(&key, destroy) == 0;
    if (made_)
        key_ = key;
}

void* PerThreadSlot::Get() const
{
    return made_ ? pthread_getspecific(static_cast<pthread_key_t>(key_)) : nullptr;
}

bool PerThreadSlot::Set(void* value)
{
    return made_ && pthread_setspecific(static_cast<pthread_key_t>(key_), value) == 0;
}

}  // namespace kv::easy
