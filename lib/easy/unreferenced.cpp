// What the easy API defines but nothing in the library calls.
#include "unreferenced.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "KvExternalEasy.h"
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
        // The registration text is copied under the mutex, so the retry loop, which can take about
        // a minute, runs without holding it.
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        registration = context.registration;
    }
    // Up to 120 tries with a 0.5 s pause after each failure. The result is 0 whether or not any
    // try succeeded.
    for (int i = 0; i < kTries; ++i) {
        if (context.environment->RegisterDevices(registration.c_str()) == 0)
            break;
        context.environment->Sleep(kPause);
    }
    return 0;
}

int get_external_api_version(const char** version)
{
    if (version == nullptr)
        return KV_ERROR_GENERIC;
    *version = KV_External_getAPIversion();
    return 0;
}

int unicode_to_iso8859_15(uint32_t codePoint)
{
    // 256 lies outside a byte, so callers test for a result below 256.
    constexpr int kNone = 256;
    struct Mapping {
        uint32_t codePoint;
        int byte;
    };
    constexpr Mapping kMappings[] = {
        {0x0152, 0xBC}, {0x0153, 0xBD}, {0x0160, 0xA6}, {0x0161, 0xA8},
        {0x0178, 0xBE}, {0x017D, 0xB4}, {0x017E, 0xB8}, {0x20AC, 0xA4},
    };
    // A linear search; a code point not in the table gives kNone.
    for (const Mapping& m : kMappings) {
        if (m.codePoint == codePoint)
            return m.byte;
    }
    return kNone;
}

int utf8_to_iso8859_15(char* out, const char* in, std::size_t length)
{
    // The bytes are read as unsigned, so comparisons with 0x80 and above work where char is
    // signed.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    int written = 0;
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        // The sequence's length and the bits its lead byte carries.
        std::size_t n = 0;
        uint32_t codePoint = 0;
        if (lead < 0x80)
            n = 1, codePoint = lead;
        else if (lead >= 0xC0 && lead < 0xE0)
            n = 2, codePoint = lead & 0x1F;
        else if (lead >= 0xE0 && lead < 0xF0)
            n = 3, codePoint = lead & 0x0F;
        else if (lead >= 0xF0 && lead < 0xF8)
            n = 4, codePoint = lead & 0x07;
        else if (lead >= 0xF8 && lead < 0xFC)
            n = 5, codePoint = lead & 0x03;
        else if (lead >= 0xFC && lead < 0xFE)
            n = 6, codePoint = lead & 0x01;
        if (n == 0) {  // a stray continuation byte, 0xFE or 0xFF
            ++i;
            continue;
        }
        // A sequence cut off by length stops the conversion; the bytes written so far are still
        // terminated below.
        if (i + n > length)
            break;
        bool whole = true;
        // The code point is built even when a continuation byte is bad; whole decides whether it
        // is then kept.
        for (std::size_t k = 1; k < n; ++k) {
            whole = whole && (bytes[i + k] & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        }
        i += n;
        if (!whole)
            continue;
        // Example: C3 A9 gives n = 2 and code point (0x03 << 6) | 0x29 = 0xE9, written as the byte
        // 0xE9. Above 255, only the mapped code points survive.
        const int byte = codePoint < 256 ? static_cast<int>(codePoint) : unicode_to_iso8859_15(codePoint);
        if (byte < 256)
            out[written++] = static_cast<char>(byte);
    }
    // Each input byte yields at most one output byte, so written never exceeds length, and the
    // zero fits in length + 1.
    out[written] = '\0';
    return written;
}

void clear_payment_callbacks(device_entry& entry)
{
    easy_context& context = Context();
    // The three callbacks are cleared under the mutex, so no other thread that takes the mutex
    // sees them half cleared.
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    entry.on_payment = nullptr;
    entry.on_payment_detailed = nullptr;
    entry.on_cs_payment_detailed = nullptr;
}

int _KV_get_EJ_line(const char* terminal, int32_t lineNo, int32_t mode, char** text)
{
    if (text == nullptr)
        return KV_ERROR_GENERIC;
    char* copy = nullptr;
    // The line arrives in an allocated copy that this function frees after copying it.
    const int result = FetchEjLine(terminal, lineNo, mode, copy);
    if (result != 0)
        return result;
    easy_context& context = Context();
    {
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        // The copy is cut to the shared buffer's size; callers holding an earlier *text see it
        // overwritten.
        CopyTerminated(context.handedOut.journalLine, sizeof context.handedOut.journalLine, copy);
    }
    std::free(copy);
    *text = context.handedOut.journalLine;
    return 0;
}

int print_EJ_lines_between_dates(const char* terminal, int32_t mode, const TEJReportDate& from,
                                 const TEJReportDate& to)
{
    int32_t begin = 0, end = 0;
    if (const int failed = _KV_get_EJ_query(terminal, EjMoments(from, to), begin, end))
        return failed;
    // The range is half-open: line end itself is not printed. The first failing line stops the
    // loop, so lines already printed stay printed.
    for (int32_t lineNo = begin; lineNo < end; ++lineNo) {
        char* text = nullptr;
        if (const int failed = _KV_get_EJ_line(terminal, lineNo, mode, &text))
            return failed;
        // puts adds the newline after each line.
        std::puts(text);
    }
    return 0;
}

}  // namespace kv::easy
