// Log lines and raw-reply prints of the easy API.
#include "easy_log.h"

#include <cstdarg>
#include <string>

#include "password_hiding.h"

namespace kv::easy {

// Log loads its switch on every call, so another thread may turn a level on or off at any moment.
std::atomic<bool> logDebug{true};
std::atomic<bool> logInfo{true};
std::atomic<bool> logError{true};

namespace {

constexpr const char* kReset = "\x1b[0m";
constexpr const char* kLocationColour = "\x1b[1;30m";

// A reference, not a copy, so the load in Log sees the switch's current value.
struct LevelStyle {
    const std::atomic<bool>& enabled;
    const char* colour;
    const char* word;  // with its colon; "info " keeps the blank before it
};

// A level outside the three known values falls through to the error style.
LevelStyle StyleOf(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return {logDebug, "\x1b[0;35m", "debug:"};
    case LogLevel::Info:
        return {logInfo, "\x1b[0;36m", "info :"};
    case LogLevel::Error:
        break;
    }
    return {logError, "\x1b[1;31m", "error:"};
}

// Measures with a copy of args, since one vsnprintf uses up a va_list. It writes n + 1 bytes for
// the terminator, then trims it. For "x=%d" with 42, n is 4, the string grows by 5, then settles
// at 4. Empty output or an encoding error (n <= 0) appends nothing.
void AppendFormatted(std::string& out, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<std::size_t>(n) + 1, format, args);
    out.resize(start + static_cast<std::size_t>(n));
}

void Write(std::FILE* stream, const std::string& text)
{
    // One call, so lines of different threads never mix.
    std::fwrite(text.data(), 1, text.size(), stream);
    // Flushed so the whole line is on the stream before Log or the print returns.
    std::fflush(stream);
}

}  // namespace

bool Log(LogLevel level, const char* function, const char* file, int line, const char* format, ...)
{
    const LevelStyle style = StyleOf(level);
    if (!style.enabled.load())
        return false;
    std::string text;
    text.append(style.colour).append(style.word).append(kReset).append(" ");
    va_list args;
    va_start(args, format);
    AppendFormatted(text, format, args);
    va_end(args);
    text.append(" ").append(kLocationColour).append("(").append(function).append(" ").append(file);
    text.append(":").append(std::to_string(line)).append(")").append(kReset).append("\n");
    Write(stderr, text);
    return true;
}

void PrintRawReply(std::FILE* stream, const char* label, const char* reply, bool shortForm)
{
    // Passwords are hidden only in a non-null reply; a null reply prints "(null)".
    std::string text(label);
    text.append(shortForm ? " JSON: " : " JSON RESPONSE: ")
        .append(reply != nullptr ? PasswordsHidden(reply) : "(null)")
        .append("\n");
    Write(stream, text);
}

void PrintLine(std::FILE* stream, const char* text)
{
    Write(stream, std::string(text).append("\n"));
}

}  // namespace kv::easy
