// The command half of the register's conversation: FF8Bxx requests checked,
// decrypted and handed to the hook of their type, and FF8Exx answers.
#include <algorithm>
#include <exception>

#include "answer_layouts.h"
#include "command_layouts.h"
#include "command_messages.h"
#include "command_table.h"
#include "digest.h"
#include "gmp3_tags.h"
#include "register_protocol.h"

namespace kv {
namespace {

// Walks every command type from 0 up to kCommandTypeCount and returns the first table entry whose
// group tag matches. A type that FindCommand does not know is skipped, and nullptr means that no
// entry has this group tag.
const CommandInfo* CommandOfGroup(uint32_t groupTag)
{
    for (uint32_t type = 0; type < kCommandTypeCount; ++type) {
        const CommandInfo* info = FindCommand(type);
        if (info && info->groupTag == groupTag)
            return info;
    }
    return nullptr;
}

}  // namespace

// Checks, logs and answers one request. The first failing check decides the response code, and the
// request's journal entry is added before any hook runs. The answer goes back under the reply tag
// taken from the raw message, so even a request that does not parse is answered with its error
// code. Nothing is returned when the hook declines to send or a switch-off fault fires.
std::optional<PreparedAnswer> RegisterProtocol::HandleCommand(std::span<const uint8_t> message)
{
    JournalEntry logged;
    logged.event = JournalEvent::Request;
    logged.message = "command";
    CommandMessage command;
    const std::string parseProblem = ParseCommandMessage(message, command);
    // Group tag, reply tag and table entry come from the raw message, not from the parse, so they
    // are known even when parsing failed.
    const uint32_t groupTag = GroupTagOf(message);
    const uint32_t replyTag = ReplyTagOf(groupTag);
    const CommandInfo* info = CommandOfGroup(groupTag);
    const int type = info ? ToUnderlying(info->type) : -1;
    logged.groupTag = groupTag;
    logged.commandType = type;
    logged.pon = parseProblem.empty() ? command.pon : FindPacketOrderNumber(message);
    // A negative packet order number in the journal, for example -1, becomes 0 in the answer.
    const uint32_t pon = static_cast<uint32_t>(std::max<int64_t>(logged.pon, 0));
    if (command.hasData)
        logged.fields.emplace_back("dataTag", TagText(command.dataTag));

    // Session keys are fetched once, so the HMAC check, the decryption and the answer's encryption
    // all use the same keys.
    const std::optional<SessionKeys> keys = Session();
    RegisterAnswer answer;
    std::string problem;
    std::vector<uint8_t> plain;
    // The order of checks matters. A missing session is reported before an unknown group tag. The
    // HMAC over the ciphertext is checked before decrypting, so altered data is reported as "HMAC
    // differs" rather than as a decryption failure.
    if (!parseProblem.empty()) {
        problem = parseProblem;
        answer.responseCode = ResponseCode::PacketError;
    } else if (!keys) {
        problem = "no session";
        answer.responseCode = ResponseCode::SequenceError;
    } else if (command.hasData && !command.hmac) {
        problem = "data without HMAC";
        answer.responseCode = ResponseCode::CryptoError;
    } else if (command.hasData && !HmacSha256Matches(keys->Key_HMAC, sizeof keys->Key_HMAC,
                                                     command.ciphertext.data(), command.ciphertext.size(),
                                                     command.hmac->data())) {
        problem = "HMAC differs";
        answer.responseCode = ResponseCode::CryptoError;
    } else if (command.hasData && !DecryptForSession(*keys, command.ciphertext, plain)) {
        problem = "data does not decrypt";
        answer.responseCode = ResponseCode::CryptoError;
    } else if (!info) {
        problem = "group tag not in the command table";
        answer.responseCode = ResponseCode::PacketError;
    } else if ((info->dataTag != 0) != command.hasData || (command.hasData && command.dataTag != info->dataTag) ||
               plain.size() != info->payloadLength) {
        problem = "data item or payload length not as the command table says";
        answer.responseCode = ResponseCode::PacketError;
    }
    // Copied here because plain is later moved into the hook's command.
    logged.data = plain;
    logged.secret = type >= 0 && RequestCarriesPassword(static_cast<uint32_t>(type));
    if (!problem.empty())
        logged.fields.emplace_back("problem", problem);
    // Only sound commands consume a switch-off fault; info is non-null here because a missing
    // entry sets a problem.
    const RegisterFaults::SwitchOff off =
        problem.empty() ? faults_.TakeSwitchOff(info->type) : RegisterFaults::SwitchOff::No;
    if (off == RegisterFaults::SwitchOff::AfterCarryingOut)
        logged.fields.emplace_back("fault", "switched off before answering");
    else if (off == RegisterFaults::SwitchOff::BeforeCarryingOut)
        logged.fields.emplace_back("fault", "switched off before carrying it out");
    journal_.Add(std::move(logged));

    // BeforeCarryingOut skips both the scripted code and the hook. AfterCarryingOut still runs
    // them, but the answer is dropped below.
    if (problem.empty() && off != RegisterFaults::SwitchOff::BeforeCarryingOut) {
        // A scripted response code replaces the hook entirely for this command type.
        if (const auto code = faults_.ResponseCodeFor(info->type)) {
            answer.responseCode = *code;
        } else {
            // The hook is copied under the lock and called after it is released, so the call runs
            // without mutex_ held.
            AnswerHook hook;
            {
                std::lock_guard lock(mutex_);
                const auto it = hooks_.find(info->type);
                if (it != hooks_.end())
                    hook = it->second;
            }
            if (hook) {
                RegisterCommand received{info->type, groupTag, command.hasData ? command.dataTag : 0, pon,
                                         std::move(plain)};
                try {
                    answer = hook(received);
                } catch (const std::exception& e) {
                    // A broken hook must not take the register's thread down.
                    answer = RegisterAnswer{ResponseCode::GeneralError, 0, {}, true, {}};
                    JournalEntry failed;
                    failed.event = JournalEvent::Request;
                    failed.message = "command";
                    failed.commandType = type;
                    failed.pon = pon;
                    failed.fields.emplace_back("problem", std::string("hook failed: ") + e.what());
                    journal_.Add(std::move(failed));
                }
            }
        }
    }
    // Both kinds of switch-off suppress the answer, and so does send being false.
    if (!answer.send || off != RegisterFaults::SwitchOff::No)
        return std::nullopt;
    return CommandAnswer(replyTag, type, pon, answer, keys);
}

// Builds the journal entry and the wire input for one command answer. A data item is included only
// when the answer has a data tag, a session exists and encryption succeeds; otherwise only the
// response code goes out.
PreparedAnswer RegisterProtocol::CommandAnswer(uint32_t replyTag, int commandType, uint32_t pon,
                                               const RegisterAnswer& answer, const std::optional<SessionKeys>& keys)
{
    PreparedAnswer a;
    a.entry.event = JournalEvent::Answer;
    a.entry.message = "command";
    a.entry.groupTag = replyTag;
    a.entry.commandType = commandType;
    a.entry.pon = pon;
    a.entry.responseCode = CodeDigits(answer.responseCode);
    a.entry.secret = AnswerCarriesPassword(answer.dataTag);

    CommandAnswerInput in;
    in.terminal = config_.terminal;
    in.groupTag = replyTag;
    in.pon = pon;
    in.now = clock_();
    in.responseCode = CodeDigits(answer.responseCode);
    std::vector<uint8_t> cipher;
    Digest32 mac{};
    if (answer.dataTag != 0 && keys && EncryptForSession(*keys, answer.payload, cipher)) {
        const auto computed = HmacSha256(keys->Key_HMAC, sizeof keys->Key_HMAC, cipher.data(), cipher.size());
        if (computed) {
            mac = *computed;
            // Flipping every bit of the first byte keeps the HMAC's length but guarantees it
            // differs.
            if (faults_.TakeBadHmac()) {
                mac[0] ^= 0xFF;
                a.entry.fields.emplace_back("hmac", "wrong");
            }
            in.dataTag = answer.dataTag;
            in.ciphertext = cipher;
            in.hmac = mac.data();
            // Taken after TakeBadHmac, so one answer may use up both counters, and the missing
            // HMAC then wins.
            if (faults_.TakeNoHmac()) {
                in.hmac = nullptr;
                a.entry.fields.emplace_back("hmac", "none");
            }
            a.entry.fields.emplace_back("dataTag", TagText(answer.dataTag));
            a.entry.data = answer.payload;
            // Each secondary item is encrypted on its own and carries no HMAC here. An item that
            // fails to encrypt is left out silently, and the others still go.
            for (const SecondaryItem& item : answer.secondary) {
                std::vector<uint8_t> itemCipher;
                if (!EncryptForSession(*keys, item.payload, itemCipher))
                    continue;
                in.secondary.emplace_back(item.tag, std::move(itemCipher));
                a.entry.fields.emplace_back("secondary", TagText(item.tag));
            }
        }
    } else if (answer.dataTag != 0) {
        a.entry.fields.emplace_back("problem", "no session to encrypt the data");
    }
    a.message = BuildCommandAnswer(in);
    return a;
}

// The command type is found by turning the answer's group tag into the request's. For example,
// 0xFF8E12 & ~0xF00 gives 0xFF8012, and | 0xB00 gives 0xFF8B12. An empty built message means
// nothing is sent.
std::optional<PreparedAnswer> RegisterProtocol::Unsolicited(uint32_t groupTag, const RegisterAnswer& answer,
                                                            uint32_t pon)
{
    const CommandInfo* info = CommandOfGroup((groupTag & ~uint32_t{0xF00}) | 0xB00);
    PreparedAnswer a = CommandAnswer(groupTag, info ? ToUnderlying(info->type) : -1, pon, answer, Session());
    a.entry.event = JournalEvent::Unsolicited;
    if (a.message.empty())
        return std::nullopt;
    return a;
}

}  // namespace kv
