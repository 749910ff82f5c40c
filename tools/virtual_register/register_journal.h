// The register's journal: every request it decoded, every answer it sent and
// every event on the line, in order. Tests read it in memory and wait on it
// (a condition variable, no polling); a person can have it written as JSON
// lines to a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv {

enum class JournalEvent {
    Request,         // a sound frame decoded as a request
    Answer,          // an answer frame written (after its ACK, when one was sent)
    Unsolicited,     // an answer frame written on the register's own account
    Ack,             // ACK written for a frame
    Nack,            // NACK written for a damaged frame, or by the NACK fault
    Busy,            // BUSY written in place of ACK
    Ignored,         // a frame or damaged frame left unanswered (silence)
    HostAck,         // the host's ACK for an answer
    HostNack,        // the host's NACK for an answer (the answer is sent again)
    HostAckMissing,  // no ACK for an answer: time-out, or the host sent a new frame
    Stray,           // bytes outside frames
    Raw,             // bytes written on request of a test or the operator
    SessionForgotten,
    WriteFailed,     // the line did not take an answer in time
};

const char* JournalEventName(JournalEvent event);

struct JournalEntry {
    uint64_t sequence = 0;
    JournalEvent event = JournalEvent::Request;
    // "echo", "init", "key", "close", "command" or "unknown"; empty for line events.
    std::string message;
    uint32_t groupTag = 0;
    int commandType = -1;   // 0-48 for commands in the command table
    int64_t pon = -1;       // packet order number, -1 when none
    std::string responseCode;  // the two digits of a command answer
    int errorCode = -1;        // DFEF06 of a handshake answer
    // Decoded fields in order: texts as they stand, byte fields in hex.
    std::vector<std::pair<std::string, std::string>> fields;
    // Plain payload of a command or of an answer's data; raw bytes of line events.
    std::vector<uint8_t> data;
    // The data holds a password (cashier definition, logins, password change,
    // a cashier read back): kept here for tests, written to files as "***".
    bool secret = false;

    // The value of a field, or empty.
    std::string Field(const std::string& name) const;
};

class RegisterJournal {
public:
    using Predicate = std::function<bool(const JournalEntry&)>;

    RegisterJournal() = default;
    ~RegisterJournal();
    RegisterJournal(const RegisterJournal&) = delete;
    RegisterJournal& operator=(const RegisterJournal&) = delete;

    // Also writes every entry as a JSON line to the file ("-": standard
    // output), with the label (the terminal number) in each line.
    bool WriteTo(const std::string& path, const std::string& label, std::string& error);

    // Without memory, entries are only written out (to the file, if any) and
    // the readers below see none of them.
    void KeepInMemory(bool keep);

    // Adds the entry (its sequence number is set here) and wakes the waiters.
    void Add(JournalEntry entry);

    std::vector<JournalEntry> Entries() const;
    std::size_t Size() const;

    // The first entry at position from or later that matches, waiting up to
    // timeout for it to be added.
    std::optional<JournalEntry> WaitFor(const Predicate& match, std::chrono::milliseconds timeout,
                                        std::size_t from = 0) const;
    // The same for the n-th match (1 = first).
    std::optional<JournalEntry> WaitForNth(const Predicate& match, std::size_t n, std::chrono::milliseconds timeout,
                                           std::size_t from = 0) const;

    // Matches entries of one event, and of one message kind when given.
    static Predicate Is(JournalEvent event, std::string message = {});

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<JournalEntry> entries_;
    uint64_t addedCount_ = 0;
    bool inMemory_ = true;
    std::FILE* file_ = nullptr;
    std::string label_;
    bool ownsFile_ = false;
};

// Byte fields and tags as the journal shows them: "0A1B..." and "FF8E0A".
std::string HexText(const uint8_t* bytes, std::size_t n);
inline std::string HexText(const std::vector<uint8_t>& bytes) { return HexText(bytes.data(), bytes.size()); }
std::string TagText(uint32_t tag);

// One line of JSON for the entry (no line break); a label goes in "terminal".
// Secret data is written as "***": journal files outlive the test that made
// them and get passed around, and the register may be run against an
// application that uses its real cashiers' passwords.
std::string JournalEntryJson(const JournalEntry& entry, const std::string& label = {});

}  // namespace kv
