// Hex texts, captured output and the scoped time zone.
#include "hex.h"

#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <stdexcept>

namespace kvtest {

// high holds the first digit of a pair, or -1 when none is waiting, and the second digit completes
// the byte. Blanks and newlines are skipped anywhere, even inside a pair, so "D F82" gives DF 82.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c == ' ' || c == '\n')
            continue;
        else
            throw std::invalid_argument("not a hex digit in test data");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A digit left over means the text ended in the middle of a byte.
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits in test data");
    return out;
}

std::string ToHex(const uint8_t* bytes, std::size_t n)
{
    // Digits are uppercase, two per byte, high nibble first: 0x0D gives "0D".
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string Capture(const std::function<void(std::FILE*)>& print)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    print(stream);
    // Only fclose finalizes data and size of the memory stream, so the text is read after it.
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
}

Writes CaptureWrites(const std::function<void(std::FILE*)>& print)
{
    Writes writes;
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t n) -> ssize_t {
        auto* w = static_cast<Writes*>(cookie);
        w->text.append(data, n);
        ++w->calls;
        return static_cast<ssize_t>(n);
    };
    std::FILE* stream = fopencookie(&writes, "w", io);
    // With no buffer, each write stdio makes reaches io.write at once, so calls counts the writes
    // as an unbuffered standard error would pass them on.
    std::setvbuf(stream, nullptr, _IONBF, 0);  // as standard error is
    print(stream);
    std::fclose(stream);
    return writes;
}

std::string CaptureStdout(const std::function<void()>& run)
{
    // Flushing before and after keeps output buffered by earlier code out of the capture and makes
    // run's own buffered output reach it.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string CaptureStderr(const std::function<void()>& run)
{
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

ScopedTimeZone::ScopedTimeZone(const char* tz)
{
    // The old value is copied into a string before setenv can replace it. tzset then makes the
    // time functions read the new TZ.
    if (const char* old = std::getenv("TZ")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("TZ", tz, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (hadPrevious_)
        setenv("TZ", previous_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace kvtest
