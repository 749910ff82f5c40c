#include "trace.h"

#include <cstdarg>
#include <cstdio>

namespace kv {

void Trace(const char* file, int line, const char* function, const char* format, ...)
{
    // One lock for the whole line, so lines of different threads never mix.
    flockfile(stderr);
    std::fprintf(stderr, "DEBUG: %s:%d:%s(): ", file, line, function);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    funlockfile(stderr);
}

}  // namespace kv
