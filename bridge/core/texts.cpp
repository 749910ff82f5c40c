// UTF-8 text helpers of the bridge.
#include "texts.h"

namespace vrk {
namespace {

bool IsBlank(char c)
{
    // The unsigned cast keeps bytes of 0x80 and up, the parts of non-ASCII characters, from
    // counting as blank.
    return static_cast<unsigned char>(c) <= 0x20;
}

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

char AsciiLower(char c)
{
    // Only A to Z fold; bytes of multi-byte characters pass unchanged and so compare exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string FirstCharacters(std::string_view utf8, std::size_t count)
{
    std::size_t end = 0;
    std::size_t seen = 0;
    while (end < utf8.size()) {
        // The count is tested at each lead byte before that byte is counted: "çay" (C3 A7 61 79)
        // with count 1 stops at 61 and gives "ç"; count 0 gives the empty text.
        if (!IsContinuationByte(utf8[end]) && seen++ == count)
            break;
        ++end;
    }
    return std::string(utf8.substr(0, end));
}

std::string CutToBytes(std::string_view utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return std::string(utf8);
    std::size_t end = maxBytes;
    // Here maxBytes < size, so utf8[end] exists; backing off continuation bytes drops a cut
    // character whole: "aç" (61 C3 A7) at 2 bytes sees A7 and gives "a".
    while (end > 0 && IsContinuationByte(utf8[end]))
        --end;
    return std::string(utf8.substr(0, end));
}

std::vector<std::string> SplitLines(std::string_view message)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < message.size()) {
        const std::size_t brk = message.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            lines.emplace_back(message.substr(start));
            break;
        }
        lines.emplace_back(message.substr(start, brk - start));
        start = brk + 1;
        // CR then LF is one break: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps its empty
        // middle line.
        if (message[brk] == '\r' && start < message.size() && message[start] == '\n')
            ++start;
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

Utf8Check CheckUtf8Text(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0x01 && lead < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        } else {
            // NUL, stray continuation bytes, C0, C1 and F5 to FF all end here.
            return {Utf8Check::Kind::NotText, i};
        }
        for (std::size_t k = 1; k < length; ++k) {
            // Running out of bytes mid-sequence is CutShort only when every byte before it was
            // right; an earlier bad byte gives NotText.
            if (i + k == bytes.size())
                return {Utf8Check::Kind::CutShort, i};
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            // Only the second byte has a narrowed range: E0 9F 80 fails at 9F, below A0, and
            // reports the offset of the E0.
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return {Utf8Check::Kind::NotText, i};
        }
        i += length;
    }
    return {};
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

}  // namespace vrk
