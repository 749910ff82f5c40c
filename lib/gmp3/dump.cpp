#include "dump.h"

namespace kv {

void HexDump(std::FILE* out, const char* label, const uint8_t* bytes, std::size_t len, int flag)
{
    std::fprintf(out, "%s => BufLen:%d\n", label ? label : "", static_cast<int>(len));
    for (std::size_t i = 0; i < len; ++i) {
        if (flag)
            std::fprintf(out, "%02X(%c) ", bytes[i], bytes[i]);
        else
            std::fprintf(out, "%02X ", bytes[i]);
        if (i % 16 == 15)
            std::fputc('\n', out);
    }
    std::fputc('\n', out);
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
