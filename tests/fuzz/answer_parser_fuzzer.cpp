// libFuzzer target: any bytes a register sends as the answer to a command must
// give exactly one well-formed reply object whose last three members are
// "terminal Seri no", "status" and "response", and never a read outside them.
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DKV_BUILD_FUZZERS=ON
//   cmake --build build-fuzz --target answer_parser_fuzzer
//   mkdir -p /tmp/answers && build-fuzz/tests/fuzz/answer_parser_fuzzer -close_fd_mask=3 /tmp/answers tests/fuzz/answer-corpus
// New inputs go to the first folder; -close_fd_mask=3 silences the daemon's
// traces and dumps. The seed answers come from make_answer_corpus.py, which
// needs Python's `cryptography`.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "answer_messages.h"
#include "answer_parser.h"
#include "kv_daemon.h"

namespace {

// One terminal with fixed session keys, so that answers built with them get
// past the HMAC check and the decryption into the decoders.
kv::KvDevice& Terminal()
{
    static kv::KvDaemon* const daemon = [] {
        auto* d = new kv::KvDaemon();
        d->addDevice("QR0000000001");
        d->devices.front()->session = kvtest::TestSession();
        return d;
    }();
    return *daemon->devices.front();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string reply = kv::DaemonReplyOf(Terminal(), {data, size});
    rapidjson::Document doc;
    doc.Parse(reply.c_str(), reply.size());
    if (doc.HasParseError() || !doc.IsObject() || doc.MemberCount() < 3)
        __builtin_trap();
    const auto last = doc.MemberEnd();
    const char* const tail[] = {"terminal Seri no", "status", "response"};
    for (std::size_t k = 0; k < std::size(tail); ++k) {
        if (std::strcmp((last - 3 + static_cast<long>(k))->name.GetString(), tail[k]) != 0)
            __builtin_trap();
    }
    if (!(last - 2)->value.IsInt())
        __builtin_trap();
    return 0;
}
