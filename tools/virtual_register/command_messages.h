// Command messages as the register sees them: the host's data message
// (FF8Bxx: header, optional encrypted data item, HMAC), read item by item with
// every length checked, and the register's answer (FF8Exx: header, the
// response code and the optional data item in DF41, the HMAC in DF6F).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kv {

struct CommandMessage {
    std::string terminal;        // bytes 2-13 of the message
    uint32_t groupTag = 0;       // FF8Bxx
    std::string headerTerminal;  // DF8204
    int64_t pon = -1;            // DF8208
    uint32_t date = 0;           // DF8209, YYMMDD
    uint32_t time = 0;           // DF820A, HHMMSS
    bool hasData = false;
    uint32_t dataTag = 0;        // DFE1xx
    std::vector<uint8_t> ciphertext;
    std::optional<std::array<uint8_t, 32>> hmac;  // DFEF0F
};

// Empty when the message (LEN field to XOR byte, already checked) reads as a
// command, else what is wrong with it.
std::string ParseCommandMessage(std::span<const uint8_t> message, CommandMessage& out);

struct CommandAnswerInput {
    std::string terminal;      // 12 characters
    uint32_t groupTag = 0;     // FF8Exx
    uint32_t pon = 0;
    std::time_t now = 0;       // header date and time
    std::string responseCode;  // two characters
    uint32_t dataTag = 0;      // DFE1xx, 0 for no data item
    std::span<const uint8_t> ciphertext;
    const uint8_t* hmac = nullptr;  // 32 bytes, written in DF6F when there is a data item
    // Further items (tag, ciphertext) right after the data item.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> secondary;
};

// The answer message (LEN field to XOR byte), or empty when it does not fit.
// The group length takes the codec's form for the tag, and the two-byte form
// when the content does not fit a one-byte length.
std::vector<uint8_t> BuildCommandAnswer(const CommandAnswerInput& in);

// Rewrites the packet order number (DF8208) of a built message and its XOR
// byte; false when the message carries none.
bool ReplacePacketOrderNumber(std::vector<uint8_t>& message, uint32_t pon);

// The group tag of a message (bytes 14-16), 0 when it is too short.
uint32_t GroupTagOf(std::span<const uint8_t> message);

// The packet order number of any message, -1 when none is found.
int64_t FindPacketOrderNumber(std::span<const uint8_t> message);

}  // namespace kv
