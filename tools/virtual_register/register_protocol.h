// The register's side of the GMP-3 conversation: it answers the four
// handshakes (echo, Init, key, Close) with its own state machine and keeps the
// agreed session, and it answers commands (FF8Bxx) after checking their HMAC
// and decrypting them. What a command answers is decided by a hook per
// command type; without one the answer is response code "00" without data.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_table.h"
#include "handshake.h"
#include "key_agreement.h"
#include "register_faults.h"
#include "register_identity.h"
#include "register_journal.h"
#include "response_texts.h"
#include "session_cipher.h"
#include "session_keys.h"

namespace kv {

// A command as the register received it, decrypted.
struct RegisterCommand {
    CommandType commandType = CommandType::SellItem;
    uint32_t groupTag = 0;  // FF8Bxx
    uint32_t dataTag = 0;   // DFE1xx, 0 when the message carries no data item
    uint32_t pon = 0;
    std::vector<uint8_t> payload;
};

// A further item of an answer after its data item (the payment detail, the
// receipt payments and block numbers), encrypted on its own and not covered
// by the HMAC.
struct SecondaryItem {
    uint32_t tag = 0;              // DFE1xx
    std::vector<uint8_t> payload;  // plain
};

// What the register answers to a command.
struct RegisterAnswer {
    ResponseCode responseCode = ResponseCode::Ok;
    uint32_t dataTag = 0;             // DFE1xx of the answer's data item, 0 for none
    std::vector<uint8_t> payload;     // plain; the register encrypts it
    bool send = true;                 // false: the command is acknowledged but never answered
    std::vector<SecondaryItem> secondary;  // written right after the data item, in this order
};

using AnswerHook = std::function<RegisterAnswer(const RegisterCommand&)>;

// The two digits of a response code as an answer carries them ("04").
std::string CodeDigits(ResponseCode code);

// Error codes (DFEF06) of handshake replies.
constexpr int kHandshakePacketError = 2;
constexpr int kHandshakeCryptoError = 3;
constexpr int kHandshakeSequenceError = 4;

struct RegisterConfig {
    std::string terminal;     // 12 characters
    std::string versionText;  // DFEF0B of the replies, at most 32 characters
};

// An answer ready to go on the wire, with its journal entry.
struct PreparedAnswer {
    std::vector<uint8_t> message;  // LEN field to XOR byte
    JournalEntry entry;
};

class RegisterProtocol {
public:
    RegisterProtocol(RegisterConfig config, std::shared_ptr<const RegisterIdentity> identity,
                     RegisterFaults& faults, RegisterJournal& journal, std::function<std::time_t()> clock);

    // Journals the request and prepares its answer; none when the message
    // gets no answer (unknown groups, replies sent to the register, and
    // commands whose hook declines).
    std::optional<PreparedAnswer> Handle(std::span<const uint8_t> message);

    // An answer frame on the register's own account (group FF8Exx or any
    // other tag). Data is sent only while a session exists.
    std::optional<PreparedAnswer> Unsolicited(uint32_t groupTag, const RegisterAnswer& answer, uint32_t pon);

    void SetHook(CommandType commandType, AnswerHook hook);
    std::optional<SessionKeys> Session() const;
    void ForgetSession();
    // Takes a session of its own that no host agreed, as a register that
    // restarted: echoes report its key-check value, commands fail the HMAC.
    void RestartSession();

private:
    struct Pairing {
        bool initDone = false;
        bool keyDone = false;
        InitRequest init{};
        uint8_t deviceNonce[kNonceLength] = {};
        uint8_t secret[kDhValueLength] = {};
    };

    std::optional<PreparedAnswer> HandleHandshake(std::span<const uint8_t> message, uint32_t groupTag);
    std::optional<PreparedAnswer> HandleCommand(std::span<const uint8_t> message);
    PreparedAnswer Echo(const EchoRequest& request, JournalEntry& logged);
    PreparedAnswer Init(const InitRequest& request, JournalEntry& logged);
    PreparedAnswer Key(const KeyRequest& request, JournalEntry& logged);
    PreparedAnswer Close(const CloseRequest& request, JournalEntry& logged);
    PreparedAnswer HandshakeFailure(uint32_t groupTag, const HandshakeHead& head, int code);
    PreparedAnswer CommandAnswer(uint32_t replyTag, int commandType, uint32_t pon, const RegisterAnswer& answer,
                                 const std::optional<SessionKeys>& keys);
    HandshakeHead ReplyHead(int32_t pon) const;
    bool IdentityCopiedBack(const uint8_t* brand, const uint8_t* clientName, const uint8_t* hostField3,
                            const uint8_t* field1, const uint8_t* field2, const uint8_t* field3) const;

    const RegisterConfig config_;
    const std::shared_ptr<const RegisterIdentity> identity_;
    RegisterFaults& faults_;
    RegisterJournal& journal_;
    const std::function<std::time_t()> clock_;
    uint8_t deviceField1_[20] = {};
    uint8_t deviceField2_[20] = {};
    uint8_t deviceField3_[16] = {};

    mutable std::mutex mutex_;  // session_, kcv_, pairing_, hooks_
    std::optional<SessionKeys> session_;
    Kcv kcv_{};
    Pairing pairing_;
    std::map<CommandType, AnswerHook> hooks_;
};

}  // namespace kv
