// Collects the DeviceEventCode words that reach the router's status callback,
// on whichever thread raises them, and lets a test wait for them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "message_router.h"

namespace kvtest {

class EventRecorder {
public:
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
    std::size_t count(uint32_t word) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return static_cast<std::size_t>(std::count(words_.begin(), words_.end(), word));
    }
    // Waits until the word has been recorded n times in all (events come on
    // the daemon's threads); false when the time-out passed first.
    bool WaitFor(uint32_t word, std::size_t n = 1, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return added_.wait_for(guard, timeout, [&] {
            return static_cast<std::size_t>(std::count(words_.begin(), words_.end(), word)) >= n;
        });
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
        static EventRecorder* current = nullptr;
        return current;
    }
    static int Record(const char* endpoint, uint32_t word)
    {
        if (EventRecorder* r = Current()) {
            std::lock_guard<std::mutex> guard(r->mutex_);
            r->words_.push_back(word);
            r->endpoints_.emplace_back(endpoint ? endpoint : "");
            r->added_.notify_all();
        }
        return 0;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<uint32_t> words_;
    std::vector<std::string> endpoints_;
};

}  // namespace kvtest
