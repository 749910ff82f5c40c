// Collects the DeviceEventCode words that reach the router's status callback.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "message_router.h"

namespace kvtest {

class EventRecorder {
public:
    // Installs this instance as the one Record writes to. A second recorder would replace the
    // first, and destroying either one clears the callback.
    EventRecorder()
    {
        Current() = this;
        kv::KvIPC_SetStatusCallback(&Record);
    }
    ~EventRecorder()
    {
        kv::KvIPC_SetStatusCallback(nullptr);
        Current() = nullptr;
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Both getters return copies under the mutex, since the callback may run on daemon threads.
    std::vector<uint32_t> words() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return words_;
    }
    std::vector<std::string> endpoints() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return endpoints_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        words_.clear();
        endpoints_.clear();
    }

private:
    static EventRecorder*& Current()
    {
        // A function-local static shared by every instance, read by the static Record.
        static EventRecorder* current = nullptr;
        return current;
    }
    // A null endpoint is stored as an empty string. Calls made while no recorder exists are
    // dropped, and 0 is returned either way.
    static int Record(const char* endpoint, uint32_t word)
    {
        if (EventRecorder* r = Current()) {
            std::lock_guard<std::mutex> guard(r->mutex_);
            r->words_.push_back(word);
            r->endpoints_.emplace_back(endpoint ? endpoint : "");
        }
        return 0;
    }

    mutable std::mutex mutex_;
    std::vector<uint32_t> words_;
    std::vector<std::string> endpoints_;
};

}  // namespace kvtest
