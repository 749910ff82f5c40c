// Trace lines of the daemon on standard error: "DEBUG: file:line:function(): ...".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kv {

// Each line is formatted in memory and written with one call, so lines of
// concurrent threads never mix and a line costs one write.
void Trace(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same to another stream (tests).
void TraceTo(std::FILE* out, const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Longest request, reply or name text that a trace line shows.
constexpr std::size_t kTracedTextLimit = 1024;
// The text as a trace line shows it: whole up to the limit, else its start
// (cut on a UTF-8 character boundary) marked as cut, with its length.
std::string TracedText(std::string_view text);

}  // namespace kv

#define KV_TRACE(...) ::kv::Trace(__FILE_NAME__, __LINE__, __func__, __VA_ARGS__)
