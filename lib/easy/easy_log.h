// Log output of the easy API: coloured lines on standard error with a level
// word and the place they come from, and the raw replies of the commands.
#pragma once

#include <atomic>
#include <cstdio>

namespace kv::easy {

enum class LogLevel { Debug, Info, Error };

// The three level switches, all on; a line of a switched-off level is not written.
extern std::atomic<bool> logDebug;
extern std::atomic<bool> logInfo;
extern std::atomic<bool> logError;

// Writes "<colour>level:<reset> message <colour>(function file:line)<reset>\n"
// in one write and flushes. False when the level is switched off.
bool Log(LogLevel level, const char* function, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// "<label> JSON RESPONSE: <reply>\n" (or " JSON: " with shortForm) in one write,
// the values of the reply's passwords shown as "***".
void PrintRawReply(std::FILE* stream, const char* label, const char* reply, bool shortForm = false);

// A plain line on the stream, in one write (not behind a level switch).
void PrintLine(std::FILE* stream, const char* text);

}  // namespace kv::easy

// In an export, function is the export's name (__func__ there).
#define EASY_LOG(level, function, ...) \
    ::kv::easy::Log(::kv::easy::LogLevel::level, function, __FILE_NAME__, __LINE__, __VA_ARGS__)
