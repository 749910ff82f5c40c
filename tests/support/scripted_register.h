// A register scripted by the test, played from the daemon's own waits:
// whenever the daemon sleeps (it polls the port for an answer), the register
// reads what the daemon wrote and answers each complete request frame with the
// next scripted answer (ACK and a reply frame, BUSY, nothing ...). One thread,
// no timing: a request without a scripted answer goes unanswered.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "fake_environment.h"
#include "frames.h"
#include "pty_pair.h"

namespace kvtest {

constexpr uint8_t kAck = 0x06, kNack = 0x15, kBusy = 0x16;

// ACK and the reply frame, as a register answers a request.
inline std::vector<uint8_t> Acked(const std::vector<uint8_t>& replyMessage)
{
    return Join({{kAck}, Frame(replyMessage)});
}

class ScriptedRegister {
public:
    ScriptedRegister(PtyPair& pty, FakeEnvironment& env) : pty_(pty), env_(env)
    {
        env_.onSleep = [this] { Serve(); };
    }
    ~ScriptedRegister() { env_.onSleep = nullptr; }
    ScriptedRegister(const ScriptedRegister&) = delete;
    ScriptedRegister& operator=(const ScriptedRegister&) = delete;

    // The answer to the next request that has none yet.
    void Answer(std::vector<uint8_t> bytes) { answers_.push_back(std::move(bytes)); }

    // The requests received so far (LEN field through XOR byte), oldest first.
    const std::vector<std::vector<uint8_t>>& requests()
    {
        Take(pty_.ReceiveNow());
        while (NextFrame())
            ;
        return requests_;
    }
    std::size_t unanswered() const { return answers_.size(); }

    void Serve()
    {
        Take(pty_.ReceiveNow());
        // A request on its way is awaited a little: a pty hands bytes over asynchronously.
        while (!answers_.empty() && !FrameComplete()) {
            const std::vector<uint8_t> more = pty_.Receive(1, std::chrono::milliseconds(20));
            if (more.empty())
                break;
            Take(more);
        }
        while (NextFrame()) {
            if (answers_.empty())
                continue;
            pty_.Send(answers_.front());
            answers_.pop_front();
        }
    }

private:
    void Take(const std::vector<uint8_t>& bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); }

    // Drops what lies before a frame (the daemon's ACK and NACK bytes).
    bool FrameComplete()
    {
        while (!pending_.empty() && pending_.front() != 0x02)
            pending_.erase(pending_.begin());
        if (pending_.size() < 3)
            return false;
        const std::size_t len = static_cast<std::size_t>(pending_[1]) << 8 | pending_[2];
        return pending_.size() >= len + 5;
    }

    bool NextFrame()
    {
        if (!FrameComplete())
            return false;
        const std::size_t len = static_cast<std::size_t>(pending_[1]) << 8 | pending_[2];
        requests_.emplace_back(pending_.begin() + 1, pending_.begin() + static_cast<std::ptrdiff_t>(len + 4));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(len + 5));
        return true;
    }

    PtyPair& pty_;
    FakeEnvironment& env_;
    std::deque<std::vector<uint8_t>> answers_;
    std::vector<uint8_t> pending_;
    std::vector<std::vector<uint8_t>> requests_;
};

}  // namespace kvtest
