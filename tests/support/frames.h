// Messages and frames as a register would send them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data_message.h"
#include "message_writer.h"

namespace kvtest {

// A message (LEN field through XOR byte) with the given group tag and packet
// order number; 68 bytes, long enough for the length check.
inline std::vector<uint8_t> Message(const std::string& terminal, uint32_t groupTag, uint32_t pon, uint32_t code = 0)
{
    std::array<uint8_t, kv::kGmp3BufferSize> buf{};
    const std::size_t n = kv::Gmp3_BuildStatusMessage(buf, groupTag, code, pon, terminal, 1700000000);
    return {buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n)};
}

inline std::vector<uint8_t> Frame(const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> f{0x02};
    f.insert(f.end(), message.begin(), message.end());
    f.push_back(0x03);
    return f;
}

inline std::vector<uint8_t> Frame(const std::string& terminal, uint32_t groupTag, uint32_t pon, uint32_t code = 0)
{
    return Frame(Message(terminal, groupTag, pon, code));
}

inline std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace kvtest
