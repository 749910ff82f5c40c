// The two messages of the command exchange: the data message (encrypted command
// data with its HMAC) and the status message (a response code standing in for
// the answer of a busy register).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

namespace kv {

struct DataMessageInput {
    std::string_view terminal;      // 12 characters
    uint32_t packetOrderNumber = 0;  // written modulo 1000000
    uint32_t date = 0;               // YYMMDD
    uint32_t time = 0;               // HHMMSS
    uint32_t groupTag = 0;           // FF8Bxx
    uint32_t dataTag = 0;            // DFE1xx, or 0 for a command without data
    std::span<const uint8_t> ciphertext;
    const uint8_t* keyHmac = nullptr;  // 32 bytes
};

// Total length (LEN + 3), or 0 when the message does not fit or its HMAC could
// not be computed: such a message must not be sent.
std::size_t Gmp3_BuildDataMessage(std::span<uint8_t> out, const DataMessageInput& in);

// Total length, or 0 when it does not fit. DF820D carries IntToBcd(code, 2): the
// daemon passes 3039, which reads back as the ASCII digits "09".
std::size_t Gmp3_BuildStatusMessage(std::span<uint8_t> out, uint32_t groupTag, uint32_t code,
                                    uint32_t packetOrderNumber, std::string_view terminal, time_t now);

}  // namespace kv
