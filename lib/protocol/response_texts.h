// The two lookup tables of the daemon: the Turkish texts of the register's
// response codes and the command type of each reply group tag. Both are
// constant data: nothing fills them at start and nothing destroys them at exit.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

constexpr uint32_t kUnknownCommandType = 0xFF;

// The text of a two-digit response code in ISO-8859-9, as the register's own
// texts are; the empty text for a code without entry.
std::string_view errorMessageMap(int32_t code);

// The command type whose answer carries this reply group tag (FF8Exx), or
// kUnknownCommandType. The data query's answer tag is deliberately absent.
uint32_t tagCodeMap(uint32_t replyTag);

}  // namespace kv
