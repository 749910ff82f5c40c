// libFuzzer target: any bytes handed to the handshake parser must give 0 with
// a kind 0-7, or 1, and never a read outside them.
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DKV_BUILD_FUZZERS=ON
//   cmake --build build-fuzz --target parse_message_fuzzer
//   build-fuzz/tests/fuzz/parse_message_fuzzer tests/fuzz/corpus
#include <cstddef>
#include <cstdint>

#include "handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    kv::HandshakeRecord record;
    int kind = -1;
    const int result = kv::Gmp3_ParseMessage({data, size}, record, kind);
    if ((result == 0 && (kind < kv::kKindInitRequest || kind > kv::kKindEchoResponse)) ||
        (result != 0 && (result != 1 || kind != -1)))
        __builtin_trap();
    return 0;
}
