// The router's reply slot, its two callbacks and the daemon it hands requests to.
#include "message_router.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kv_daemon.h"
#include "library_version.h"
#include "request_dispatcher.h"
#include "trace.h"

namespace kv {
namespace {

// The reply of the synchronous request in progress. Never destroyed: daemon
// threads may still deliver while the process exits.
struct ReplySlot {
    std::mutex mutex;
    std::string text;
    bool pending = false;  // a request waits for a reply
};

ReplySlot& Slot()
{
    static ReplySlot* const slot = new ReplySlot();
    return *slot;
}

std::atomic<KvMessageCallback> messageCallback{nullptr};
std::atomic<KvStatusCallback> statusCallback{nullptr};
std::atomic<KvDaemon*> boundDaemon{nullptr};

bool Names(const char* name, const char* endpoint)
{
    return name != nullptr && std::strcmp(name, endpoint) == 0;
}

}  // namespace

void KvIPC_BindDaemon(KvDaemon* daemon)
{
    boundDaemon.store(daemon);
}

KvDaemon& KvIPC_RoutedDaemon()
{
    KvDaemon* daemon = boundDaemon.load();
    return daemon ? *daemon : KvDaemon::getInstance();
}

int KvIPC_SetMessageCallback(KvMessageCallback callback)
{
    messageCallback.store(callback);
    return 0;
}

int KvIPC_SetStatusCallback(KvStatusCallback callback)
{
    statusCallback.store(callback);
    return 0;
}

int KvIPC_PostMessage(const char* target, const char* text)
{
    KvDaemon& daemon = KvIPC_RoutedDaemon();
    if (text == nullptr)
        text = "";
    if (Names(target, kDaemonEndpoint)) {
        OnStrMessage(daemon, target, text);
        return 0;
    }
    if (Names(target, kClientEndpoint)) {
        {
            ReplySlot& slot = Slot();
            std::lock_guard<std::mutex> guard(slot.mutex);
            if (slot.pending) {
                slot.text = text;
                return 0;
            }
        }
        if (const KvMessageCallback callback = messageCallback.load())
            callback(kClientEndpoint, text);
        return 0;
    }
    std::printf("KvIPC_PostMessage:: I dont know whom to send - %s\n", TracedText(target ? target : "").c_str());
    return 0;
}

int32_t KvIPC_Request(const char* from, const char* text, std::string& reply, int32_t tries)
{
    KvDaemon& daemon = KvIPC_RoutedDaemon();
    ReplySlot& slot = Slot();
    {
        std::lock_guard<std::mutex> guard(slot.mutex);
        slot.text.clear();
        // With no tries nobody will read the reply: let it reach the callback.
        slot.pending = tries != 0;
    }
    try {
        OnStrMessage(daemon, from, text ? text : "");
    } catch (...) {
        // The request failed (memory ran out) and goes to the caller's guard;
        // nobody waits any more, so later replies reach the callback again.
        std::lock_guard<std::mutex> guard(slot.mutex);
        slot.text.clear();
        slot.pending = false;
        throw;
    }
    if (tries == 0)
        return kNoReply;

    const DaemonEnvironment& env = daemon.environment();
    for (int32_t polls = 0;; ++polls) {
        {
            std::lock_guard<std::mutex> guard(slot.mutex);
            if (!slot.text.empty()) {
                reply = std::move(slot.text);
                slot.text.clear();
                slot.pending = false;
                return static_cast<int32_t>(std::min<std::size_t>(reply.size(), INT32_MAX));
            }
            if (tries < 0 || polls >= tries) {
                slot.pending = false;
                return kNoReply;
            }
        }
        env.Sleep(env.timings().replyPoll);
    }
}

int KvIPC_Notify(const char* endpoint, uint32_t word)
{
    if (const KvStatusCallback callback = statusCallback.load())
        callback(endpoint, word);
    return 0;
}

}  // namespace kv

extern "C" const char* LibAppExtGetVersion(void)
{
    return kv::kLibraryVersion;
}
