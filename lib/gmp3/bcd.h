// Packed BCD: two decimal digits a byte, most significant pair first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

// The bytes of one conversion belong to the caller, so concurrent message
// builders never share a result buffer.
struct BcdBytes {
    static constexpr int kMaxBytes = 32;
    std::array<uint8_t, kMaxBytes> bytes{};
    int count = 0;

    const uint8_t* data() const { return bytes.data(); }
    std::size_t size() const { return static_cast<std::size_t>(count); }
    uint8_t operator[](std::size_t i) const { return bytes[i]; }
};

// n bytes (1 to 32) holding value mod 100^n; a count outside 1..32 gives no digits
// (all-zero bytes for n above 32 are never handed out, the result is empty).
BcdBytes IntToBcd(uint64_t value, int n);

// Writes IntToBcd(value, n) to out; returns false (nothing written) for n outside 1..32.
bool IntToBcdInto(uint64_t value, int n, uint8_t* out);

// Nibbles above 9 are not rejected: 0x0C reads as 12, 0xD2 as 132.
uint64_t BcdToInt(const uint8_t* bytes, int n);

}  // namespace kv
