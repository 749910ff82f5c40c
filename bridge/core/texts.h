// UTF-8 text helpers of the bridge: trimming, cutting on whole characters,
// splitting log messages into lines, ASCII case-insensitive names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrk {

// Removes control characters and spaces (bytes up to 0x20) at both ends, as
// the form's texts are trimmed before they go to the library.
std::string_view TrimBlanks(std::string_view text);

// The first count characters (code points) of a UTF-8 text.
std::string FirstCharacters(std::string_view utf8, std::size_t count);

// At most maxBytes bytes of a UTF-8 text, never ending inside a character.
std::string CutToBytes(std::string_view utf8, std::size_t maxBytes);

// A log message as lines: split at CR LF, LF or CR; a break at the very end
// adds no empty line; an empty message is one empty line.
std::vector<std::string> SplitLines(std::string_view message);

// Section and key names of ini files compare without regard to ASCII case.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// Whether bytes are UTF-8 text: well-formed (no overlong forms, surrogates or
// code points past U+10FFFF) and without NUL, which no text of ours holds.
struct Utf8Check {
    enum class Kind {
        Text,
        CutShort,  // text but for a character cut off at the very end, as in a file still being written
        NotText,   // not UTF-8 text at offset
    };
    Kind kind = Kind::Text;
    std::size_t offset = 0;  // of the first byte that is not text
};
Utf8Check CheckUtf8Text(std::string_view bytes);

}  // namespace vrk
