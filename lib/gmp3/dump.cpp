// Hex dumps of the trace output, each written in one call; secrets shown by their length only.
#include "dump.h"

#include <string>

namespace kv {
namespace {

constexpr std::size_t kKeptBuffer = 64 * 1024;

}  // namespace

void HexDump(std::FILE* out, const char* label, const uint8_t* bytes, std::size_t len, int flag)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The whole dump in memory, then one write: a dump costs one call and
    // never mixes with the output of another thread.
    thread_local std::string text;
    text.assign(label ? label : "").append(" => BufLen:").append(std::to_string(static_cast<int>(len))).append("\n");
    text.reserve(text.size() + len * (flag ? 6 : 3) + len / 16 + 1);
    for (std::size_t i = 0; i < len; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
        if (flag) {
            text += '(';
            text += static_cast<char>(bytes[i]);
            text += ')';
        }
        text += ' ';
        if (i % 16 == 15)
            text += '\n';
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), out);
    if (text.capacity() > kKeptBuffer)
        std::string().swap(text);
}

void HexDump(const char* label, const uint8_t* bytes, std::size_t len, int flag)
{
    HexDump(stdout, label, bytes, len, flag);
}

void HexDumpSecret(const char* label, std::size_t len)
{
    std::printf("%s => BufLen:%d\n", label ? label : "", static_cast<int>(len));
}

}  // namespace kv
