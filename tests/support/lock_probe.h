// A status callback that records, for every event word, whether another
// thread could take the daemon's listLock and a device's lock at the moment
// the callback ran: a callback that calls back in must find them free.
#pragma once

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "kv_daemon.h"
#include "message_router.h"

namespace kvtest {

class LockProbe {
public:
    LockProbe(kv::KvDaemon& daemon, kv::KvDevice& device) : daemon_(daemon), device_(device)
    {
        Current() = this;
        kv::KvIPC_SetStatusCallback(&Callback);
    }
    ~LockProbe()
    {
        kv::KvIPC_SetStatusCallback(nullptr);
        Current() = nullptr;
    }
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;

    // (word, both locks were free), in the order of the calls.
    const std::vector<std::pair<uint32_t, bool>>& seen() const { return seen_; }

private:
    static LockProbe*& Current()
    {
        static LockProbe* current = nullptr;
        return current;
    }
    static int Callback(const char*, uint32_t word)
    {
        LockProbe& p = *Current();
        bool free = false;
        std::thread([&] {
            if (!p.daemon_.listLock.try_lock())
                return;
            if (p.device_.lock.try_lock()) {
                free = true;
                p.device_.lock.unlock();
            }
            p.daemon_.listLock.unlock();
        }).join();
        p.seen_.emplace_back(word, free);
        return 0;
    }

    kv::KvDaemon& daemon_;
    kv::KvDevice& device_;
    std::vector<std::pair<uint32_t, bool>> seen_;
};

}  // namespace kvtest
