// The fair mutex: a queue of waiters on their own stacks, each woken only when the lock is handed to it.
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
    Waiter waiter;
    waiter.thread = self;
    (last_ != nullptr ? last_->next : first_) = &waiter;
    last_ = &waiter;
    try {
        // A cancellation point: the thread may be cancelled here (the unwinding
        // of a cancelled thread is all that can leave it), and its node goes
        // with its stack.
        waiter.handedOver.wait(guard, [&] { return owner_ == self; });
    } catch (...) {
        if (owner_ == self) {
            depth_ = 0;
            HandOver();
        } else {
            Leave(waiter);
        }
        throw;
    }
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
    const std::lock_guard<std::mutex> guard(state_);
    assert(owner_ == std::this_thread::get_id() && depth_ > 0);
    if (--depth_ > 0)
        return;
    HandOver();
}

std::size_t FairMutex::Waiting() const
{
    const std::lock_guard<std::mutex> guard(state_);
    std::size_t count = 0;
    for (const Waiter* w = first_; w != nullptr; w = w->next)
        ++count;
    return count;
}

void FairMutex::Leave(const Waiter& waiter)
{
    Waiter* before = nullptr;
    for (Waiter* w = first_; w != nullptr; before = w, w = w->next) {
        if (w != &waiter)
            continue;
        (before != nullptr ? before->next : first_) = w->next;
        if (last_ == w)
            last_ = before;
        return;
    }
}

void FairMutex::HandOver()
{
    Waiter* const next = first_;
    if (next == nullptr) {
        owner_ = std::thread::id();
        return;
    }
    first_ = next->next;
    if (first_ == nullptr)
        last_ = nullptr;
    owner_ = next->thread;
    depth_ = 1;
    // Woken while state_ is held: the node lives on the waiter's stack, and the
    // waiter cannot return (and take it away) before state_ is let go.
    next->handedOver.notify_one();
}

}  // namespace kv
