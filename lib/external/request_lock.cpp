// The one request lock: handed over in arrival order, never waited for inside a callback.
#include "request_lock.h"

#include "fair_mutex.h"

namespace kv {
namespace {

// Never destroyed: daemon threads may still call in while the process exits.
// Handed over in arrival order, so a thread that sends in a loop cannot keep
// the others out.
FairMutex& RequestMutex()
{
    static FairMutex* const mutex = new FairMutex();
    return *mutex;
}

thread_local bool holdsRequestLock = false;
thread_local int callbackDepth = 0;

}  // namespace

RequestGuard::RequestGuard()
{
    if (holdsRequestLock)
        return;
    if (callbackDepth > 0) {
        if (!RequestMutex().try_lock())
            return;
    } else {
        RequestMutex().lock();
    }
    owns_ = true;
    holdsRequestLock = true;
}

RequestGuard::~RequestGuard()
{
    if (!owns_)
        return;
    holdsRequestLock = false;
    RequestMutex().unlock();
}

std::size_t RequestsWaiting()
{
    return RequestMutex().Waiting();
}

CallbackScope::CallbackScope()
{
    ++callbackDepth;
}

CallbackScope::~CallbackScope()
{
    --callbackDepth;
}

}  // namespace kv
