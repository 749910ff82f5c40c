// Trace lines of the daemon on standard error: "DEBUG: file:line:function(): ...".
#pragma once

namespace kv {

void Trace(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace kv

#define KV_TRACE(...) ::kv::Trace(__FILE_NAME__, __LINE__, __func__, __VA_ARGS__)
