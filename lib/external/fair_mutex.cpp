// The fair mutex: a queue of waiters, each woken only when the lock is handed to it.
#include "fair_mutex.h"

#include <cassert>

namespace kv {

void FairMutex::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(state_);
    if (owner_ == self) {
        ++depth_;
        return;
    }
    // A hand-over names the next owner before it wakes it, so the lock is
    // only ever free with nobody queued.
    if (owner_ == std::thread::id()) {
        owner_ = self;
        depth_ = 1;
        return;
    }
    const auto waiter = std::make_shared<Waiter>();
    waiter->thread = self;
    queue_.push_back(waiter);
    waiter->handedOver.wait(guard, [&] { return owner_ == self; });
}

bool FairMutex::try_lock()
{
    const std::thread::id self = std::this_thread::get_id();
    const std::lock_guard<std::mutex> guard(state_);
    if (owner_ == self) {
        ++depth_;
        return true;
    }
    if (owner_ != std::thread::id())
        return false;
    owner_ = self;
    depth_ = 1;
    return true;
}

void FairMutex::unlock()
{
    std::unique_lock<std::mutex> guard(state_);
    assert(owner_ == std::this_thread::get_id() && depth_ > 0);
    if (--depth_ > 0)
        return;
    if (queue_.empty()) {
        owner_ = std::thread::id();
        return;
    }
    const std::shared_ptr<Waiter> next = std::move(queue_.front());
    queue_.pop_front();
    owner_ = next->thread;
    depth_ = 1;
    // Woken after state_ is let go, the waiter does not wake only to wait for
    // state_ again; the node lives until both it and this call are done.
    guard.unlock();
    next->handedOver.notify_one();
}

}  // namespace kv
