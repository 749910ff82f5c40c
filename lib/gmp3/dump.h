// Trace output shared by the codec and the daemon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kv {

// "<label> => BufLen:<len>", then the bytes 16 a line ("%02X " or, with flag,
// "%02X(%c) "), then a final line break.
void HexDump(const char* label, const uint8_t* bytes, std::size_t len, int flag = 0);
void HexDump(std::FILE* out, const char* label, const uint8_t* bytes, std::size_t len, int flag = 0);

// Secret material (keys, IVs, master secrets) is never printed: the heading only.
void HexDumpSecret(const char* label, std::size_t len);

}  // namespace kv
