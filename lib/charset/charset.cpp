// UTF-8 and ISO-8859-9 through iconv, a '?' for what does not convert, and the UTF-8 checks.
#include "charset.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <new>

namespace kv {
namespace {

// Length of the UTF-8 sequence at p when it is well formed and complete within
// left bytes, else 0.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left)
{
    std::size_t n = 0;
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        n = 2;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
        n = 3;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
        n = 4;
    if (n == 0 || n > left)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return n;
}

// How many input bytes one '?' stands for when iconv refuses the input at p.
std::size_t SkipUtf8(const char* p, std::size_t left)
{
    const std::size_t n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p), left);
    return n ? n : 1;  // a character without a place in the target, or one bad byte
}

std::size_t SkipOneByte(const char*, std::size_t)
{
    return 1;
}

// Converts text into a zero-filled buffer of capacity bytes; capacity leaves room
// for the worst case of the direction plus the terminator.
ConvertedText Convert(const char* text, const char* to, const char* from, std::size_t capacity,
                      std::size_t (*skip)(const char*, std::size_t))
{
    if (!text)
        return nullptr;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    ConvertedText result(new (std::nothrow) char[capacity]());
    if (!result) {
        iconv_close(cd);
        return nullptr;
    }

    char* in = const_cast<char*>(text);
    std::size_t inLeft = std::strlen(text);
    char* out = result.get();
    std::size_t outLeft = capacity - 1;  // the terminator stays
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if ((errno != EILSEQ && errno != EINVAL) || outLeft == 0)
            break;
        *out++ = '?';
        --outLeft;
        const std::size_t n = errno == EINVAL ? inLeft : skip(in, inLeft);
        in += n;
        inLeft -= n;
    }
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    iconv_close(cd);
    return result;
}

}  // namespace

bool IsUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        if (p[0] < 0x80) {
            ++p;
            --left;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(p, left);
        if (n == 0)
            return false;
        // The second byte's range rules out the overlong three- and four-byte
        // forms, the surrogates and what lies beyond U+10FFFF.
        if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] > 0x9F) || (p[0] == 0xF0 && p[1] < 0x90) ||
            (p[0] == 0xF4 && p[1] > 0x8F))
            return false;
        p += n;
        left -= n;
    }
    return true;
}

ConvertedText iso8859_9_to_utf8(const char* text)
{
    // Each ISO-8859-9 byte takes at most two UTF-8 bytes.
    return Convert(text, "UTF-8", "ISO-8859-9", text ? 2 * std::strlen(text) + 1 : 0, SkipOneByte);
}

ConvertedText utf8_to_iso8859_9(const char* text)
{
    // Every character, or the '?' in its place, takes one byte and never fewer
    // input bytes.
    return Convert(text, "ISO-8859-9", "UTF-8", text ? std::strlen(text) + 1 : 0, SkipUtf8);
}

std::size_t Utf8CompletePrefix(const char* text, std::size_t length)
{
    // Back over at most three continuation bytes to the byte that starts the
    // last character.
    std::size_t start = length;
    while (start > 0 && length - start < 3 && (static_cast<uint8_t>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    if (start == 0) {
        return length;
    }
    const auto lead = static_cast<uint8_t>(text[start - 1]);
    std::size_t needed = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 4;
    }
    const std::size_t present = length - (start - 1);
    return needed != 0 && present < needed ? start - 1 : length;
}

}  // namespace kv
