// Small helpers for tests: hex texts, captured output, a scoped time zone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// "DF 82 0D" or "DF820D" (blanks ignored) to bytes.
std::vector<uint8_t> Hex(const std::string& text);
// Bytes to "DF820D".
std::string ToHex(const uint8_t* bytes, std::size_t n);
inline std::string ToHex(const std::vector<uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }

// What the function printed to the given stream (an in-memory FILE).
std::string Capture(const std::function<void(std::FILE*)>& print);
// What the function printed to an unbuffered stream, and in how many writes
// the stream passed it on.
struct Writes {
    std::string text;
    int calls = 0;
};
Writes CaptureWrites(const std::function<void(std::FILE*)>& print);
// What the code printed to standard output, or standard error, while it ran.
std::string CaptureStdout(const std::function<void()>& run);
std::string CaptureStderr(const std::function<void()>& run);

// Sets TZ for its lifetime and restores the previous value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace kvtest
