// The terminal checksum and the XOR byte.
#include "checksum.h"

namespace kv {

// Each byte adds into s1, and s1 adds into s2, so byte order matters. For bytes 01 02, s1 goes FF,
// 00, 02 and s2 goes 00, 00, 02, giving 0x0202. For bytes 02 01, s1 goes FF, 01, 02 and s2 goes
// 00, 01, 03, giving 0x0302.
uint32_t Checksum16(const uint8_t* begin, const uint8_t* end)
{
    uint32_t s1 = 0xFF;
    uint32_t s2 = 0;
    for (const uint8_t* p = begin; p < end; ++p) {
        s1 = (s1 + *p) & 0xFF;
        s2 = (s2 + s1) & 0xFF;
    }
    return s2 << 8 | s1;
}

// Reinterprets the chars as unsigned bytes, so a char such as 0xE0 adds as 224 whether or not char
// is signed.
uint32_t Checksum16(const char* begin, const char* end)
{
    return Checksum16(reinterpret_cast<const uint8_t*>(begin), reinterpret_cast<const uint8_t*>(end));
}

uint8_t XorBytes(const uint8_t* p, std::size_t len)
{
    uint8_t x = 0;
    for (std::size_t i = 0; i < len; ++i)
        x ^= p[i];
    return x;
}

}  // namespace kv
