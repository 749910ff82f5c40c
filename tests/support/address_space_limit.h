// Runs a call in a child process whose address space may grow only a little
// beyond what it holds when the call starts, so that a large allocation fails
// as it would on a machine out of memory; the parent learns the call's result,
// or the signal that ended the child.
//
//   const kvtest::Capped run = kvtest::RunWithAddressSpaceLimit(16 << 20, [] { return KV_start_service(); });
//   EXPECT_EQ(run.Describe(), kvtest::Capped::Returned(KV_ERROR_MEMORY));
//
// The child is forked from the calling thread alone, so the call must not need
// another thread of the test process. AddressSanitizer reserves terabytes of
// address space and ends the process when an allocation fails, so tests that
// use this skip themselves under it (kAddressSanitizer).
#pragma once

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct Capped {
    bool returned = false;
    int result = 0;  // the call's, when it returned
    int signal = 0;  // the one that ended the child, else 0

    static std::string Returned(int result) { return "returned " + std::to_string(result); }
    std::string Describe() const
    {
        if (returned)
            return Returned(result);
        if (signal != 0)
            return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
        return "ended without a result";
    }
};

// Bytes of address space the calling process holds now.
inline std::size_t AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

inline Capped RunWithAddressSpaceLimit(std::size_t headroom, const std::function<int()>& call)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const rlim_t cap = AddressSpaceInUse() + headroom;
        const rlimit capped{cap, cap};
        if (setrlimit(RLIMIT_AS, &capped) != 0)
            _exit(2);
        const int result = call();
        const bool written = write(pipeEnds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(written ? 0 : 3);
    }
    close(pipeEnds[1]);
    Capped capped;
    int result = 0;
    if (child > 0 && read(pipeEnds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result)) {
        capped.returned = true;
        capped.result = result;
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status))
        capped.signal = WTERMSIG(status);
    return capped;
}

}  // namespace kvtest
