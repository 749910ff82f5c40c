// A record of the library that callbacks receive by pointer, lent to one
// callback at a time: filled under a lock, then handed over with no lock
// held, and not filled again until that callback has returned. So the
// pointer stays valid for as long as the record lives, and during its call a
// callback reads only its own answer, never half of the next one.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kv::easy {

template <typename Record>
class LentRecord {
public:
    // Filled and taken back under mutex, which other records may share.
    explicit LentRecord(std::mutex& mutex) : mutex_(mutex) {}

    // Waits until the record is back from its last callback, fills it with
    // answer and calls callback(result, record) without holding any lock.
    // A null callback gets nothing and leaves the record as it was.
    template <typename Callback>
    void Lend(Callback callback, int result, const Record& answer)
    {
        if (callback == nullptr)
            return;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++waiting_;
            returned_.wait(lock, [this] { return !lent_; });
            --waiting_;
            record_ = answer;
            lent_ = true;
        }
        const GiveBack giveBack{*this};
        callback(result, &record_);
    }

    // Answers waiting for the record to come back now.
    int Waiting() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }

private:
    // Takes the record back however the callback leaves.
    struct GiveBack {
        LentRecord& owner;
        ~GiveBack()
        {
            {
                const std::lock_guard<std::mutex> lock(owner.mutex_);
                owner.lent_ = false;
            }
            owner.returned_.notify_one();
        }
    };

    std::mutex& mutex_;
    std::condition_variable returned_;
    bool lent_ = false;
    int waiting_ = 0;
    Record record_{};
};

}  // namespace kv::easy
