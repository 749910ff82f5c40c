// What the easy API defines but nothing in the library calls.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "easy_context.h"
#include "electronic_journal.h"
#include "protocol.h"

namespace kv::easy {

int register_devices_retry()
{
    constexpr int kTries = 120;
    constexpr std::chrono::microseconds kPause{500000};
    easy_context& context = Context();
    std::string registration;
    {
        const std::lock_guard<std::recursive_mutex> lock(context.mutex);
        registration = context.registration;
    }
    for (int i = 0; i < kTries; ++i) {
        if (context.environment->RegisterDevices(registration.c_str()) == 0)
            break;
        context.environment->Sleep(kPause);
    }
    return 0;
}

int _KV_get_EJ_line(const char* terminal, int32_t lineNo, int32_t mode, char** text)
{
    static char line[256];
    if (text == nullptr)
        return KV_ERROR_GENERIC;
    char* copy = nullptr;
    const int result = FetchEjLine(terminal, lineNo, mode, copy);
    if (result != 0)
        return result;
    CopyTerminated(line, sizeof line, copy);
    std::free(copy);
    *text = line;
    return 0;
}

int print_EJ_lines_between_dates(const char* terminal, int32_t mode, const TEJReportDate& from,
                                 const TEJReportDate& to)
{
    int32_t begin = 0, end = 0;
    const QueryParams range{EjRequestDate(from), EjRequestDate(to), EjRequestTime(from), EjRequestTime(to)};
    if (const int failed = _KV_get_EJ_query(terminal, range, begin, end))
        return failed;
    for (int32_t lineNo = begin; lineNo < end; ++lineNo) {
        char* text = nullptr;
        if (const int failed = _KV_get_EJ_line(terminal, lineNo, mode, &text))
            return failed;
        std::puts(text);
    }
    return 0;
}

}  // namespace kv::easy
