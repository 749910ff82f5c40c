// The virtual register's thread: frames in, answers out with their faults, acknowledgements awaited.
#include "virtual_register.h"

#include <algorithm>

#include "command_messages.h"
#include "command_table.h"
#include "gmp3_tags.h"
#include "register_frames.h"

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A journal entry naming the message a line event belongs to.
JournalEntry EntryFor(JournalEvent event, std::span<const uint8_t> message)
{
    JournalEntry e;
    e.event = event;
    // Under 17 bytes only the event is journaled; no tag or packet order number is read.
    if (message.size() < 17)
        return e;
    e.groupTag = GroupTagOf(message);
    e.pon = FindPacketOrderNumber(message);
    switch (e.groupTag) {
    case kTagEchoRequest:
        e.message = "echo";
        break;
    case kTagInitRequest:
        e.message = "init";
        break;
    case kTagKeyRequest:
        e.message = "key";
        break;
    case kTagCloseRequest:
        e.message = "close";
        break;
    default:
        // Masking the low byte names every tag of the command group "command"; other tags are
        // "unknown".
        e.message = (e.groupTag & 0xFFFF00) == kCommandGroupBase ? "command" : "unknown";
        break;
    }
    return e;
}

// Where the write of an answer is cut into chunks.
std::vector<std::size_t> SplitPoints(std::size_t total, std::size_t frameStart, std::span<const uint8_t> frame,
                                     const AnswerWireFaults& wire)
{
    // Points are offsets into the whole write, which may start with an ACK and garbage, hence the
    // frameStart shift.
    std::vector<std::size_t> points;
    if (wire.splitAfterEtxByte) {
        // The search skips the frame's first and last byte, and the cut falls after the first ETX
        // found.
        for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
            if (frame[i] == kEtx) {
                points.push_back(frameStart + i + 1);
                break;
            }
        }
    }
    if (wire.chunkSize > 0)
        for (std::size_t p = wire.chunkSize; p < total; p += wire.chunkSize)
            points.push_back(p);
    // Duplicates merge, and cuts at 0 or past the end are dropped, so no chunk is empty. Example:
    // total 20, chunkSize 8, an ETX at frame index 10 and frameStart 1 give points 8, 12 and 16.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    points.erase(std::remove_if(points.begin(), points.end(), [&](std::size_t p) { return p == 0 || p >= total; }),
                 points.end());
    return points;
}

}  // namespace

VirtualRegister::VirtualRegister(RegisterOptions options) : options_(std::move(options))
{
    // Now() and the protocol, which gets this same function, always have a clock to call.
    if (!options_.clock)
        options_.clock = [] { return std::time(nullptr); };
}

VirtualRegister::~VirtualRegister()
{
    Stop();
}

std::time_t VirtualRegister::Now() const
{
    return options_.clock();
}

bool VirtualRegister::Start(std::string* error)
{
    std::string reason;
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    // A running register returns true without checking the options again.
    if (running())
        return true;
    const std::string& t = options_.terminal;
    if (t.size() != 12 || (t.rfind("QR", 0) != 0 && t.rfind("QZ", 0) != 0))
        return fail("the terminal number must be 12 characters beginning with QR or QZ: " + t);
    if (!wake_.ok())
        return fail("no wake-up descriptor");
    identity_ = IssueRegisterIdentity(t, options_.certificate, Now(), reason);
    if (!identity_)
        return fail(reason);
    // Each Start builds a fresh protocol, dropping earlier session state; hooks set before Start
    // are copied in under actionsMutex_.
    protocol_ = std::make_unique<RegisterProtocol>(RegisterConfig{t, options_.versionText}, identity_, faults_,
                                                   journal_, options_.clock);
    {
        std::lock_guard lock(actionsMutex_);
        for (const auto& [type, hook] : hooks_)
            protocol_->SetHook(type, hook);
    }
    if (!options_.journalPath.empty() && !journal_.WriteTo(options_.journalPath, t, reason))
        return fail(reason);
    journal_.KeepInMemory(options_.journalInMemory);
    if (!line_.Open(options_.linkPath, reason))
        return fail(reason);
    // Reset before the thread starts, so a restarted register has no leftover wait.
    stop_ = false;
    awaiting_ = {};
    thread_ = std::thread(&VirtualRegister::Run, this);
    return true;
}

void VirtualRegister::Stop()
{
    // Without a thread nothing happens, so Stop after Stop, as from the destructor, does nothing.
    if (!thread_.joinable())
        return;
    stop_ = true;
    // The wake ends a blocking wait so the thread sees stop_; the line closes only after join.
    wake_.Raise();
    thread_.join();
    line_.Close();
}

const std::string& VirtualRegister::portPath() const
{
    return line_.linkPath().empty() ? line_.slavePath() : line_.linkPath();
}

const std::string& VirtualRegister::certificatePem() const
{
    // Keeps the returned reference valid before Start issues an identity.
    static const std::string kNone;
    return identity_ ? identity_->certificatePem : kNone;
}

void VirtualRegister::SetAnswerHook(CommandType commandType, AnswerHook hook)
{
    std::lock_guard lock(actionsMutex_);
    // The protocol gets a copy before hook is moved into hooks_, which a later Start reinstalls.
    if (protocol_)
        protocol_->SetHook(commandType, hook);
    if (hook)
        hooks_[commandType] = std::move(hook);
    else
        hooks_.erase(commandType);
}

std::optional<SessionKeys> VirtualRegister::session() const
{
    return protocol_ ? protocol_->Session() : std::nullopt;
}

void VirtualRegister::ForgetSession()
{
    if (protocol_)
        protocol_->ForgetSession();
    JournalEntry e;
    e.event = JournalEvent::SessionForgotten;
    journal_.Add(std::move(e));
}

void VirtualRegister::RestartSession()
{
    if (protocol_)
        protocol_->RestartSession();
    JournalEntry e;
    e.event = JournalEvent::SessionForgotten;
    e.fields.emplace_back("fault", "restarted with a session of its own");
    journal_.Add(std::move(e));
}

void VirtualRegister::SendUnsolicited(uint32_t groupTag, RegisterAnswer answer, std::optional<uint32_t> pon)
{
    {
        std::lock_guard lock(actionsMutex_);
        // The send runs as an action on the register's thread, the only one touching protocol_,
        // the line and awaiting_; the wake prompts it.
        actions_.push_back([this, groupTag, answer = std::move(answer), pon] {
            // Otherwise the register's own counter, from 900000, is used and advanced.
            const uint32_t number = pon ? *pon : nextUnsolicitedPon_++;
            std::optional<PreparedAnswer> a = protocol_->Unsolicited(groupTag, answer, number);
            if (!a)
                return;
            std::vector<uint8_t> frame = FrameMessage(a->message);
            if (!Write(frame)) {
                journal_.Add(EntryFor(JournalEvent::WriteFailed, a->message));
                return;
            }
            journal_.Add(a->entry);
            // Unsolicited answers await the host's ACK too, never with a duplicate pending.
            AwaitHostAck(std::move(frame), std::move(a->entry), false);
        });
    }
    wake_.Raise();
}

void VirtualRegister::SendRaw(std::vector<uint8_t> bytes)
{
    {
        std::lock_guard lock(actionsMutex_);
        actions_.push_back([this, bytes = std::move(bytes)] {
            JournalEntry e;
            // Sent unframed and journaled with the bytes, as Raw or WriteFailed.
            e.event = Write(bytes) ? JournalEvent::Raw : JournalEvent::WriteFailed;
            e.data = bytes;
            journal_.Add(std::move(e));
        });
    }
    wake_.Raise();
}

void VirtualRegister::RunActions()
{
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard lock(actionsMutex_);
        // Swapped out under the lock so the actions run unlocked; ones queued meanwhile wait for
        // the next pass.
        actions.swap(actions_);
    }
    for (auto& action : actions)
        action();
}

bool VirtualRegister::Write(std::span<const uint8_t> bytes)
{
    return line_.WriteAll(bytes, options_.timings.writeTimeout);
}

void VirtualRegister::WriteControl(uint8_t byte, JournalEvent event, JournalEntry entry)
{
    const uint8_t b[1] = {byte};
    // Only the entry's event is set here: the given one, or WriteFailed.
    entry.event = Write(b) ? event : JournalEvent::WriteFailed;
    journal_.Add(std::move(entry));
}

bool VirtualRegister::Pause(milliseconds duration)
{
    const auto deadline = Clock::now() + duration;
    while (!stop_) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return true;
        // A wake for an action is served after the pause; the line is drained meanwhile.
        if (WaitForLine(line_, wake_, left) == WaitResult::Woken) {
            // The action stays queued in actions_ for Run's next RunActions.
            wake_.Consume();
        } else {
            const std::vector<uint8_t> bytes = line_.ReadAvailable();
            // Input is held, not parsed, so no frame is handled in the middle of an answer.
            heldInput_.insert(heldInput_.end(), bytes.begin(), bytes.end());
        }
    }
    return false;
}

void VirtualRegister::Run()
{
    FrameReader reader;
    auto lastInput = Clock::now();
    const milliseconds gap = options_.timings.frameGap;
    while (!stop_) {
        RunActions();
        std::vector<LineEvent> events;
        // Input held by Pause is fed first, as if it had just arrived.
        if (!heldInput_.empty()) {
            const std::vector<uint8_t> held = std::move(heldInput_);
            // Cleared explicitly: the moved-from state is unspecified, and handlers below may
            // refill heldInput_ through Pause.
            heldInput_.clear();
            lastInput = Clock::now();
            reader.Feed(held, events);
            HandleEvents(events);
            continue;
        }
        std::optional<Clock::time_point> deadline;
        // The wait ends at the earlier of the frame gap after the last input, while a frame is
        // incomplete, and the ACK deadline. Example: input 30 ms ago, a 50 ms gap and an ACK due
        // in 1500 ms give a 20 ms wait.
        if (reader.Pending())
            deadline = lastInput + gap;
        if (awaiting_.active && (!deadline || awaiting_.deadline < *deadline))
            deadline = awaiting_.deadline;
        // -1 when there is no deadline; a deadline already past gives 0, and rounding up avoids
        // waking a fraction early.
        milliseconds timeout{-1};
        if (deadline)
            timeout = std::max(milliseconds{0}, std::chrono::ceil<milliseconds>(*deadline - Clock::now()));

        const WaitResult w = WaitForLine(line_, wake_, timeout);
        // Lets Stop's wake end the loop before anything else is handled.
        if (stop_)
            break;
        if (w == WaitResult::Woken) {
            wake_.Consume();
            continue;
        }
        if (w == WaitResult::Input) {
            const std::vector<uint8_t> bytes = line_.ReadAvailable();
            if (bytes.empty()) {
                // A line that reports input but gives none must not spin us.
                WaitForWake(wake_, gap);
                continue;
            }
            lastInput = Clock::now();
            reader.Feed(bytes, events);
        } else if (reader.Pending() && Clock::now() - lastInput >= gap) {
            // A frame left incomplete for a whole quiet gap is ended by Quiet.
            reader.Quiet(events);
        }
        HandleEvents(events);
        // Checked after the events, so an ACK from this pass counts before the time-out.
        if (awaiting_.active && Clock::now() >= awaiting_.deadline)
            OnAckTimeout();
    }
}

void VirtualRegister::HandleEvents(std::vector<LineEvent>& events)
{
    for (LineEvent& e : events) {
        // On stop, the remaining events go unhandled.
        if (stop_)
            return;
        switch (e.kind) {
        case LineEvent::Frame:
            OnFrame(std::move(e.message));
            break;
        case LineEvent::Damaged:
            OnDamaged(e);
            break;
        case LineEvent::Control:
            OnControl(e.byte);
            break;
        case LineEvent::Stray: {
            JournalEntry s;
            s.event = JournalEvent::Stray;
            s.data = std::move(e.bytes);
            journal_.Add(std::move(s));
            break;
        }
        }
    }
}

void VirtualRegister::OnFrame(std::vector<uint8_t> message)
{
    // A host frame ends any pending ACK wait as missing; FinishAwait may send a pending duplicate
    // before this frame is handled.
    if (awaiting_.active) {
        JournalEntry missing = awaiting_.entry;
        missing.event = JournalEvent::HostAckMissing;
        missing.fields = {{"reason", "a new frame came"}};
        missing.data.clear();
        journal_.Add(std::move(missing));
        FinishAwait();
    }
    // Silent, Busy and Nack verdicts return before the protocol sees the frame.
    switch (faults_.TakeFrameVerdict()) {
    case RegisterFaults::FrameVerdict::Silent:
        journal_.Add(EntryFor(JournalEvent::Ignored, message));
        return;
    case RegisterFaults::FrameVerdict::Busy:
        WriteControl(kBusyByte, JournalEvent::Busy, EntryFor(JournalEvent::Busy, message));
        return;
    case RegisterFaults::FrameVerdict::Nack:
        WriteControl(kNackByte, JournalEvent::Nack, EntryFor(JournalEvent::Nack, message));
        return;
    case RegisterFaults::FrameVerdict::Answer:
        break;
    }
    std::optional<PreparedAnswer> answer = protocol_->Handle(message);
    // No answer, or an empty one, gets just an ACK.
    if (!answer || answer->message.empty()) {
        WriteControl(kAckByte, JournalEvent::Ack, EntryFor(JournalEvent::Ack, message));
        return;
    }
    const AnswerWireFaults wire = faults_.TakeAnswerFaults();
    // Normally the ACK goes first, then answerDelay, then the answer; withoutAck and
    // ackInSameWrite skip both here. A stop during the delay drops the answer.
    if (!wire.withoutAck && !wire.ackInSameWrite) {
        WriteControl(kAckByte, JournalEvent::Ack, EntryFor(JournalEvent::Ack, message));
        if (!Pause(options_.timings.answerDelay))
            return;
    }
    SendAnswer(std::move(*answer), wire);
}

void VirtualRegister::SendAnswer(PreparedAnswer answer, const AnswerWireFaults& wire)
{
    JournalEntry& entry = answer.entry;
    // The previous answer's number is reused only if one exists and the replacement succeeds;
    // previousPon_ keeps the number actually sent, so answers 7 then a stale 8 both go out as 7.
    if (wire.stalePon && previousPon_ >= 0 &&
        ReplacePacketOrderNumber(answer.message, static_cast<uint32_t>(previousPon_))) {
        entry.pon = previousPon_;
        entry.fields.emplace_back("fault", "stale packet order number");
    }
    previousPon_ = entry.pon;
    std::vector<uint8_t> frame = FrameMessage(answer.message);

    // Only the frame, without ACK or garbage, is kept for repeats and duplicates.
    std::vector<uint8_t> bytes;
    if (wire.ackInSameWrite)
        bytes.push_back(kAckByte);
    bytes.insert(bytes.end(), wire.garbageBefore.begin(), wire.garbageBefore.end());
    const std::size_t frameStart = bytes.size();
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    const std::vector<std::size_t> points = SplitPoints(bytes.size(), frameStart, frame, wire);

    if (wire.withoutAck)
        entry.fields.emplace_back("fault", "answer without ACK");
    if (wire.ackInSameWrite)
        entry.fields.emplace_back("fault", "ACK and answer in one write");
    if (!wire.garbageBefore.empty())
        entry.fields.emplace_back("garbage", HexText(wire.garbageBefore));

    std::string chunks;
    std::size_t from = 0;
    // Points 8, 12 and 16 in 20 bytes give writes of 8, 4, 4 and 4, journaled as "8,4,4,4"; pauses
    // fall only between chunks.
    for (std::size_t i = 0; i <= points.size(); ++i) {
        const std::size_t to = i < points.size() ? points[i] : bytes.size();
        // A failed chunk journals WriteFailed and starts no ACK wait.
        if (!Write(std::span<const uint8_t>(bytes).subspan(from, to - from))) {
            entry.event = JournalEvent::WriteFailed;
            journal_.Add(std::move(entry));
            return;
        }
        chunks += (chunks.empty() ? "" : ",") + std::to_string(to - from);
        from = to;
        // A stop during the pause abandons the answer without journaling it.
        if (i < points.size() && !Pause(options_.timings.chunkGap))
            return;
    }
    if (!points.empty())
        entry.fields.emplace_back("chunks", chunks);
    // Journaled as a copy because the entry moves into the wait, where later ACK, NACK and
    // time-out entries derive from it.
    journal_.Add(entry);
    AwaitHostAck(std::move(frame), std::move(entry), wire.duplicate);
}

void VirtualRegister::AwaitHostAck(std::vector<uint8_t> frame, JournalEntry entry, bool duplicatePending)
{
    // An answer still awaited is replaced and journaled as missing.
    if (awaiting_.active) {
        JournalEntry missing = awaiting_.entry;
        missing.event = JournalEvent::HostAckMissing;
        missing.fields = {{"reason", "another answer went out"}};
        missing.data.clear();
        journal_.Add(std::move(missing));
    }
    awaiting_.active = true;
    awaiting_.deadline = Clock::now() + options_.timings.hostAckWait;
    awaiting_.frame = std::move(frame);
    awaiting_.repeats = 0;
    awaiting_.duplicatePending = duplicatePending;
    awaiting_.entry = std::move(entry);
}

void VirtualRegister::FinishAwait()
{
    awaiting_.active = false;
    if (!awaiting_.duplicatePending)
        return;
    // The same answer once more, packet order number and all.
    std::vector<uint8_t> frame = std::move(awaiting_.frame);
    JournalEntry entry = std::move(awaiting_.entry);
    // The stored frame is resent unchanged, whatever ended the wait: ACK, refusal limit, time-out
    // or a new frame.
    entry.event = Write(frame) ? JournalEvent::Answer : JournalEvent::WriteFailed;
    entry.fields.emplace_back("fault", "duplicate");
    journal_.Add(entry);
    // The duplicate is awaited with no further duplicate, so an answer is duplicated at most once.
    if (entry.event == JournalEvent::Answer)
        AwaitHostAck(std::move(frame), std::move(entry), false);
}

void VirtualRegister::OnControl(uint8_t byte)
{
    // With nothing awaited, or for a host BUSY, the byte is journaled as stray and changes
    // nothing.
    if (!awaiting_.active || byte == kBusyByte) {
        JournalEntry stray;
        stray.event = JournalEvent::Stray;
        stray.data = {byte};
        journal_.Add(std::move(stray));
        return;
    }
    JournalEntry e = awaiting_.entry;
    e.fields.clear();
    e.data.clear();
    if (byte == kAckByte) {
        e.event = JournalEvent::HostAck;
        journal_.Add(std::move(e));
        FinishAwait();
        return;
    }
    e.event = JournalEvent::HostNack;
    journal_.Add(e);
    // Any other byte is a refusal. With answerRepeats 3, refusals one to three each resend the
    // frame, and the fourth ends the wait.
    if (awaiting_.repeats >= options_.timings.answerRepeats) {
        e.event = JournalEvent::HostAckMissing;
        e.fields = {{"reason", "refused too often"}};
        journal_.Add(std::move(e));
        FinishAwait();
        return;
    }
    ++awaiting_.repeats;
    // A failed resend still counts as a repeat and restarts the ACK deadline.
    e.event = Write(awaiting_.frame) ? JournalEvent::Answer : JournalEvent::WriteFailed;
    e.fields = {{"repeat", std::to_string(awaiting_.repeats)}};
    journal_.Add(std::move(e));
    awaiting_.deadline = Clock::now() + options_.timings.hostAckWait;
}

void VirtualRegister::OnAckTimeout()
{
    // Going through FinishAwait means a pending duplicate is still sent after a time-out.
    JournalEntry e = awaiting_.entry;
    e.event = JournalEvent::HostAckMissing;
    e.fields = {{"reason", "time-out"}};
    e.data.clear();
    journal_.Add(std::move(e));
    FinishAwait();
}

void VirtualRegister::OnDamaged(const LineEvent& event)
{
    JournalEntry e;
    e.fields = {{"reason", event.reason}};
    e.data = event.bytes;
    // Under the Silent fault it is journaled as ignored, otherwise it gets a NACK; both entries
    // carry the reason and the bytes.
    if (faults_.Silent()) {
        e.event = JournalEvent::Ignored;
        journal_.Add(std::move(e));
        return;
    }
    WriteControl(kNackByte, JournalEvent::Nack, std::move(e));
}

}  // namespace kv
