// The virtual register: a register double that plays the register's side of
// the serial line over a pseudo-terminal, so the daemon can be tested end to
// end without hardware. It runs on its own thread, in a test's process or as
// the program kv-virtual-register; several can run at once.
//
//   VirtualRegister reg({.terminal = "QR0000000001"});
//   reg.Start();                       // the daemon opens reg.portPath()
//   reg.faults().Busy(2);              // script faults from any thread
//   reg.SetAnswerHook(CommandType::OpenReceipt, [](const RegisterCommand&) { ... });
//   reg.journal().WaitFor(RegisterJournal::Is(JournalEvent::Answer, "close"), 5s);
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pty_line.h"
#include "register_faults.h"
#include "register_frames.h"
#include "register_identity.h"
#include "register_journal.h"
#include "register_protocol.h"

namespace kv {

struct RegisterTimings {
    // Quiet time on the line that ends a frame cut short (then NACKed) and
    // the dropping of what followed a damaged frame.
    std::chrono::milliseconds frameGap{50};
    // Wait for the host's ACK of an answer.
    std::chrono::milliseconds hostAckWait{2000};
    // Time the register takes between its ACK and its answer.
    std::chrono::milliseconds answerDelay{0};
    // Pause between the chunks of an answer written in chunks.
    std::chrono::milliseconds chunkGap{20};
    // Longest a write may wait for room on the line.
    std::chrono::milliseconds writeTimeout{1000};
    // Times an answer is sent again after the host's NACK.
    int answerRepeats = 3;
};

struct RegisterOptions {
    std::string terminal = "QR0000000001";  // 12 characters, "QR" or "QZ" first
    std::string linkPath;                   // a symbolic link naming the slave, if wanted
    std::string journalPath;                // JSON lines of the journal ("-": standard output)
    // Whether the journal also keeps its entries for reading back; the
    // program, which runs for as long as a person likes, only writes them.
    bool journalInMemory = true;
    CertificateKind certificate = CertificateKind::Valid;
    std::string versionText = "KV VIRTUAL REGISTER 1.0";
    RegisterTimings timings;
    // Wall clock of message headers and of the certificate's validity; the
    // system clock when empty.
    std::function<std::time_t()> clock;
};

class VirtualRegister {
public:
    explicit VirtualRegister(RegisterOptions options = {});
    ~VirtualRegister();
    VirtualRegister(const VirtualRegister&) = delete;
    VirtualRegister& operator=(const VirtualRegister&) = delete;

    // Issues the certificate, opens the line and starts the thread; false
    // with a reason in error (when given) when any of it fails.
    bool Start(std::string* error = nullptr);
    // Stops the thread and closes the line; a pending wait is cut short.
    void Stop();
    bool running() const { return thread_.joinable(); }

    // What the daemon opens: the link when one was asked for, else the slave.
    const std::string& portPath() const;
    const std::string& slavePath() const { return line_.slavePath(); }
    const std::string& terminal() const { return options_.terminal; }
    const std::string& certificatePem() const;

    RegisterJournal& journal() { return journal_; }
    RegisterFaults& faults() { return faults_; }

    // The answer of a command type; an empty hook restores the default
    // (response code "00", no data). Hooks run on the register's thread.
    void SetAnswerHook(CommandType commandType, AnswerHook hook);

    // The register's wall clock (the options' clock, else the system's).
    std::time_t Now() const;

    // The agreed session, none before a successful Close or after forgetting.
    std::optional<SessionKeys> session() const;
    // Drops the session: later echoes report zeros and commands get "04".
    void ForgetSession();
    // Restarts with a session of its own that the daemon never agreed: later
    // echoes report a foreign key-check value and commands get "03".
    void RestartSession();

    // Sends an answer frame on the register's own account (an unsolicited
    // message; any group tag, FF8Exx or not), with the given packet order
    // number or the register's own count from 900000.
    void SendUnsolicited(uint32_t groupTag, RegisterAnswer answer = {}, std::optional<uint32_t> pon = {});
    // Writes the bytes as they are (garbage, a hand-made frame).
    void SendRaw(std::vector<uint8_t> bytes);

private:
    struct AwaitingAck {
        bool active = false;
        std::chrono::steady_clock::time_point deadline;
        std::vector<uint8_t> frame;
        int repeats = 0;
        bool duplicatePending = false;
        JournalEntry entry;
    };

    void Run();
    void RunActions();
    void HandleEvents(std::vector<LineEvent>& events);
    void OnFrame(std::vector<uint8_t> message);
    void OnDamaged(const LineEvent& event);
    void OnControl(uint8_t byte);
    void OnAckTimeout();
    void SendAnswer(PreparedAnswer answer, const AnswerWireFaults& wire);
    void AwaitHostAck(std::vector<uint8_t> frame, JournalEntry entry, bool duplicatePending);
    void FinishAwait();
    bool Write(std::span<const uint8_t> bytes);
    void WriteControl(uint8_t byte, JournalEvent event, JournalEntry entry);
    // Waits the time, reading what comes on the line into heldInput_ (taken
    // up once the pause is over); false when stopped meanwhile.
    bool Pause(std::chrono::milliseconds duration);

    RegisterOptions options_;
    RegisterJournal journal_;
    RegisterFaults faults_;
    std::shared_ptr<const RegisterIdentity> identity_;
    std::unique_ptr<RegisterProtocol> protocol_;
    PtyLine line_;
    WakeSignal wake_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    std::mutex actionsMutex_;
    std::vector<std::function<void()>> actions_;
    std::map<CommandType, AnswerHook> hooks_;  // kept here too, so hooks set before Start apply

    // Register thread only.
    AwaitingAck awaiting_;
    std::vector<uint8_t> heldInput_;
    int64_t previousPon_ = -1;
    uint32_t nextUnsolicitedPon_ = 900000;
};

}  // namespace kv
