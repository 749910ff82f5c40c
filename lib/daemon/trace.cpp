// Trace lines, each written in one call, and long texts cut for them.
#include "trace.h"

#include <cstdarg>
#include <new>
#include <string>

#include "charset.h"

namespace kv {
namespace {

constexpr std::size_t kKeptBuffer = 64 * 1024;

void WriteLine(std::FILE* out, const char* file, int line, const char* function, const char* format, va_list args)
{
    // Reused by each thread: a line costs no allocation once the buffer has grown.
    thread_local std::string text;
    try {
        text.assign("DEBUG: ").append(file).append(":").append(std::to_string(line)).append(":").append(function)
            .append("(): ");
        const std::size_t head = text.size();
        va_list measure;
        va_copy(measure, args);
        const int n = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (n > 0) {
            text.resize(head + static_cast<std::size_t>(n));
            std::vsnprintf(text.data() + head, static_cast<std::size_t>(n) + 1, format, args);
        }
    } catch (const std::bad_alloc&) {
        return;  // a trace line never fails its caller: without memory it is left out
    }
    std::fwrite(text.data(), 1, text.size(), out);
    if (text.capacity() > kKeptBuffer)
        std::string().swap(text);
}

}  // namespace

void Trace(const char* file, int line, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLine(stderr, file, line, function, format, args);
    va_end(args);
}

void TraceTo(std::FILE* out, const char* file, int line, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLine(out, file, line, function, format, args);
    va_end(args);
}

std::string TracedText(std::string_view text)
{
    if (text.size() <= kTracedTextLimit)
        return std::string(text);
    std::string shown(text.data(), Utf8CompletePrefix(text.data(), kTracedTextLimit));
    shown += "... (cut, " + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace kv
