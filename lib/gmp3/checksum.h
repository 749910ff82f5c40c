// The 16-bit terminal checksum and the XOR byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// s1 starts at 0xFF, s2 at 0; each byte adds to s1 and s1 to s2, both mod 256.
// Result s2 * 256 + s1 in the low 16 bits; an empty range gives 0x00FF.
uint32_t Checksum16(const uint8_t* begin, const uint8_t* end);
uint32_t Checksum16(const char* begin, const char* end);

// XOR of len bytes; 0 for none.
uint8_t XorBytes(const uint8_t* p, std::size_t len);

}  // namespace kv
