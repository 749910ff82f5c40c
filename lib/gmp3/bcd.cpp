// Integers into packed BCD and back.
#include "bcd.h"

namespace kv {

// Each byte takes value mod 100, filled from the last byte back, so digits beyond n bytes drop:
// 12345 with n = 2 gives 0x23 0x45.
bool IntToBcdInto(uint64_t value, int n, uint8_t* out)
{
    if (n < 1 || n > BcdBytes::kMaxBytes)
        return false;
    for (int pos = n - 1; pos >= 0; --pos) {
        const unsigned pair = static_cast<unsigned>(value % 100);
        out[pos] = static_cast<uint8_t>((pair / 10) << 4 | pair % 10);
        value /= 100;
    }
    return true;
}

BcdBytes IntToBcd(uint64_t value, int n)
{
    BcdBytes out;
    if (IntToBcdInto(value, n, out.bytes.data()))
        out.count = n;
    return out;
}

uint64_t BcdToInt(const uint8_t* bytes, int n)
{
    uint64_t value = 0;
    // An n of zero or less gives 0; each byte multiplies the total by 100, so 0x12 0x34 reads as
    // 1234.
    for (int i = 0; i < n; ++i)
        value = value * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
    return value;
}

}  // namespace kv
