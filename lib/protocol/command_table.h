// The 49 register command types: request group tag, data tag and payload length.
#pragma once

#include <cstdint>

namespace kv {

constexpr uint32_t kCommandTypeCount = 49;

struct CommandInfo {
    uint32_t type;
    uint32_t groupTag;       // FF8Bxx
    uint32_t dataTag;        // DFE1xx, or 0: the message carries no data item
    uint32_t payloadLength;  // plain bytes before encryption
    // False only for the data query, whose answer tag is not announced as a
    // message kind to clients.
    bool inReplyTagTable;
};

// The row of a command type, or nullptr for a type above 48.
const CommandInfo* FindCommand(uint32_t type);

// The answer's group tag: the middle byte 8B becomes 8E (FF8B01 -> FF8E01).
constexpr uint32_t ReplyTagOf(uint32_t requestGroupTag)
{
    return (requestGroupTag & ~uint32_t{0xF00}) | 0xE00;
}

}  // namespace kv
