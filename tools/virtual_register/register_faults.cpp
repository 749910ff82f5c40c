// The faults under one lock: set by a script, taken as frames and answers go.
#include "register_faults.h"

#include <algorithm>

namespace kv {

// The caller must hold mutex_. A positive counter is decremented and reports true: 2 gives true
// and leaves 1, 1 gives true and leaves 0, and 0 or less gives false.
bool RegisterFaults::TakeOne(int& counter)
{
    if (counter <= 0)
        return false;
    --counter;
    return true;
}

void RegisterFaults::Busy(int frames)
{
    std::lock_guard lock(mutex_);
    // Negative counts are clamped to 0, so Busy(-3) disarms the fault.
    busy_ = std::max(frames, 0);
}

void RegisterFaults::Nack(int frames)
{
    std::lock_guard lock(mutex_);
    nack_ = std::max(frames, 0);
}

void RegisterFaults::Silence()
{
    std::lock_guard lock(mutex_);
    silent_ = true;
    // Cancels any pending SilenceAfter countdown, so silence starts now and stays.
    silenceAfter_ = -1;
}

void RegisterFaults::SilenceAfter(int answers)
{
    std::lock_guard lock(mutex_);
    // A count of zero or less silences at once. A positive count starts a countdown in
    // TakeAnswerFaults without lifting silence already in force.
    if (answers <= 0) {
        silent_ = true;
        silenceAfter_ = -1;
    } else {
        silenceAfter_ = answers;
    }
}

void RegisterFaults::Speak()
{
    std::lock_guard lock(mutex_);
    silent_ = false;
    silenceAfter_ = -1;
}

void RegisterFaults::SwitchOffAt(CommandType commandType, bool carryOut)
{
    std::lock_guard lock(mutex_);
    // A second call for the same type overwrites carryOut; only one switch-off per type is
    // pending.
    switchOffAt_[commandType] = carryOut;
}

void RegisterFaults::AnswerWithoutAck(int answers)
{
    std::lock_guard lock(mutex_);
    withoutAck_ = std::max(answers, 0);
}

void RegisterFaults::AckInSameWrite(int answers)
{
    std::lock_guard lock(mutex_);
    ackInSameWrite_ = std::max(answers, 0);
}

void RegisterFaults::Chunks(std::size_t size, int answers)
{
    std::lock_guard lock(mutex_);
    chunkSize_ = size;
    // A size of 0 disarms chunking whatever the count.
    chunked_ = size > 0 ? std::max(answers, 0) : 0;
}

void RegisterFaults::SplitAfterEtxByte(int answers)
{
    std::lock_guard lock(mutex_);
    splitAfterEtx_ = std::max(answers, 0);
}

void RegisterFaults::GarbageBeforeAnswer(std::vector<uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    // Replaces earlier garbage. It is not counted and goes out with the next answer only.
    garbage_ = std::move(bytes);
}

void RegisterFaults::StrayStxBeforeAnswer(uint16_t length)
{
    // STX followed by the length, high byte first; for example, 0x0102 gives 02 01 02.
    GarbageBeforeAnswer({0x02, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
}

void RegisterFaults::DuplicateAnswer(int answers)
{
    std::lock_guard lock(mutex_);
    duplicate_ = std::max(answers, 0);
}

void RegisterFaults::StalePon(int answers)
{
    std::lock_guard lock(mutex_);
    stalePon_ = std::max(answers, 0);
}

void RegisterFaults::BadHmac(int answers)
{
    std::lock_guard lock(mutex_);
    badHmac_ = std::max(answers, 0);
}

void RegisterFaults::AnswerWithoutHmac(int answers)
{
    std::lock_guard lock(mutex_);
    noHmac_ = std::max(answers, 0);
}

void RegisterFaults::ResponseCode(CommandType commandType, std::optional<kv::ResponseCode> code)
{
    std::lock_guard lock(mutex_);
    if (!code)
        responseCodes_.erase(commandType);
    else
        responseCodes_[commandType] = *code;
}

void RegisterFaults::HandshakeError(HandshakeStep step, int code, int times)
{
    std::lock_guard lock(mutex_);
    // A code of 0 stores zero times, so that step reports no error.
    stepErrors_[static_cast<std::size_t>(step)] = {code, code != 0 ? std::max(times, 0) : 0};
}

void RegisterFaults::BadKeySignature(int times)
{
    std::lock_guard lock(mutex_);
    badKeySignature_ = std::max(times, 0);
}

void RegisterFaults::Clear()
{
    std::lock_guard lock(mutex_);
    busy_ = nack_ = 0;
    silent_ = false;
    silenceAfter_ = -1;
    switchOffAt_.clear();
    withoutAck_ = ackInSameWrite_ = chunked_ = splitAfterEtx_ = duplicate_ = stalePon_ = badHmac_ = noHmac_ = 0;
    chunkSize_ = 0;
    garbage_.clear();
    responseCodes_.clear();
    stepErrors_ = {};
    badKeySignature_ = 0;
}

// Silence wins over everything. BUSY is used up before NACK, so Busy(1) with Nack(1) gives BUSY on
// the first frame and NACK on the second.
RegisterFaults::FrameVerdict RegisterFaults::TakeFrameVerdict()
{
    std::lock_guard lock(mutex_);
    if (silent_)
        return FrameVerdict::Silent;
    if (TakeOne(busy_))
        return FrameVerdict::Busy;
    if (TakeOne(nack_))
        return FrameVerdict::Nack;
    return FrameVerdict::Answer;
}

bool RegisterFaults::Silent() const
{
    std::lock_guard lock(mutex_);
    return silent_;
}

RegisterFaults::SwitchOff RegisterFaults::TakeSwitchOff(CommandType commandType)
{
    std::lock_guard lock(mutex_);
    const auto it = switchOffAt_.find(commandType);
    if (it == switchOffAt_.end())
        return SwitchOff::No;
    const bool carriedOut = it->second;
    switchOffAt_.erase(it);
    // The fault is one-shot, and silence is set under the same lock. The answer and every later
    // frame meet silence until Speak or Clear.
    silent_ = true;
    silenceAfter_ = -1;
    return carriedOut ? SwitchOff::AfterCarryingOut : SwitchOff::BeforeCarryingOut;
}

AnswerWireFaults RegisterFaults::TakeAnswerFaults()
{
    std::lock_guard lock(mutex_);
    AnswerWireFaults f;
    f.withoutAck = TakeOne(withoutAck_);
    f.ackInSameWrite = TakeOne(ackInSameWrite_);
    if (TakeOne(chunked_))
        f.chunkSize = chunkSize_;
    f.splitAfterEtxByte = TakeOne(splitAfterEtx_);
    // The moved-from vector is cleared explicitly, so the garbage goes out with exactly one
    // answer.
    f.garbageBefore = std::move(garbage_);
    garbage_.clear();
    f.duplicate = TakeOne(duplicate_);
    f.stalePon = TakeOne(stalePon_);
    // Counts the answer being prepared. With SilenceAfter(2), the first answer takes it to 1, and
    // the second takes it to 0 and sets silence; that second answer is still sent.
    if (silenceAfter_ > 0 && --silenceAfter_ == 0) {
        silent_ = true;
        silenceAfter_ = -1;
    }
    return f;
}

bool RegisterFaults::TakeBadHmac()
{
    std::lock_guard lock(mutex_);
    return TakeOne(badHmac_);
}

bool RegisterFaults::TakeNoHmac()
{
    std::lock_guard lock(mutex_);
    return TakeOne(noHmac_);
}

std::optional<kv::ResponseCode> RegisterFaults::ResponseCodeFor(CommandType commandType) const
{
    std::lock_guard lock(mutex_);
    const auto it = responseCodes_.find(commandType);
    if (it == responseCodes_.end())
        return std::nullopt;
    return it->second;
}

int RegisterFaults::TakeHandshakeError(HandshakeStep step)
{
    std::lock_guard lock(mutex_);
    StepError& e = stepErrors_[static_cast<std::size_t>(step)];
    // Gives the code once per remaining time, and 0 when the step is not armed.
    return TakeOne(e.times) ? e.code : 0;
}

bool RegisterFaults::TakeBadKeySignature()
{
    std::lock_guard lock(mutex_);
    return TakeOne(badKeySignature_);
}

}  // namespace kv
