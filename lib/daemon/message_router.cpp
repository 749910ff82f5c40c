/*
 * Holds one process-wide status callback in an atomic pointer and calls it synchronously on
 * whichever thread notifies.
 */
#include "message_router.h"

#include <atomic>

namespace kv {
namespace {

std::atomic<KvStatusCallback> statusCallback{nullptr};

}  // namespace

int KvIPC_SetStatusCallback(KvStatusCallback callback)
{
    statusCallback.store(callback);
    return 0;
}

int KvIPC_Notify(const char* endpoint, uint32_t word)
{
    if (const KvStatusCallback callback = statusCallback.load())
        callback(endpoint, word);
    return 0;
}

}  // namespace kv
