// Collects the texts that reach the router's message callback, with the
// thread each arrived on.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "message_router.h"

namespace kvtest {

// Only one recorder receives texts at a time: constructing a second one takes the callback over,
// and destroying any recorder clears both the callback and the current pointer, even if a later
// recorder had taken over.
class ReplyRecorder {
public:
    ReplyRecorder()
    {
        // The pointer is set before the callback is installed, so a text that arrives right after
        // installation already finds this recorder.
        Current() = this;
        kv::KvIPC_SetMessageCallback(&Record);
    }
    ~ReplyRecorder()
    {
        kv::KvIPC_SetMessageCallback(nullptr);
        Current() = nullptr;
    }
    ReplyRecorder(const ReplyRecorder&) = delete;
    ReplyRecorder& operator=(const ReplyRecorder&) = delete;

    // Each getter returns a copy made under the lock, so a test can read while callbacks on other
    // threads are still appending.
    std::vector<std::string> texts() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return texts_;
    }
    std::vector<std::string> endpoints() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return endpoints_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return threads_;
    }
    // The one text received, or a note saying how many came.
    std::string only() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // With two texts recorded this gives "<2 replies>", so a failed check shows the count
        // instead of a text.
        return texts_.size() == 1 ? texts_[0] : "<" + std::to_string(texts_.size()) + " replies>";
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        texts_.clear();
        endpoints_.clear();
        threads_.clear();
    }

private:
    static ReplyRecorder*& Current()
    {
        static ReplyRecorder* current = nullptr;
        return current;
    }
    // With no recorder current, the text is dropped. Null arguments are stored as empty strings,
    // and index i of the three vectors always describes the same call.
    static int Record(const char* endpoint, const char* text)
    {
        if (ReplyRecorder* r = Current()) {
            std::lock_guard<std::mutex> guard(r->mutex_);
            r->texts_.emplace_back(text ? text : "");
            r->endpoints_.emplace_back(endpoint ? endpoint : "");
            r->threads_.push_back(std::this_thread::get_id());
        }
        return 0;
    }

    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<std::string> endpoints_;
    std::vector<std::thread::id> threads_;
};

}  // namespace kvtest
