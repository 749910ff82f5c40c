// Text conversion between UTF-8, which every library interface speaks, and
// ISO-8859-9, which the register speaks.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace kv {

// A converted, zero-terminated text owned by the caller.
using ConvertedText = std::unique_ptr<char[]>;

// Null for a null text, and when the converter cannot be opened or the buffer
// cannot be allocated. A byte or character that cannot be converted becomes '?'
// and conversion goes on, so one odd character never cuts a request short.
// Any thread may call these at any time: each call uses its own converter.
ConvertedText iso8859_9_to_utf8(const char* text);
ConvertedText utf8_to_iso8859_9(const char* text);

// Length of the longest prefix of text[0..length) that ends on a UTF-8
// character boundary: an incomplete sequence at the end is cut off. Bytes that
// are not UTF-8 at all are kept as they are.
std::size_t Utf8CompletePrefix(const char* text, std::size_t length);

// Whether the bytes are well-formed UTF-8: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing above U+10FFFF. A JSON text
// must be UTF-8, so a text that is not can never reach the daemon.
bool IsUtf8(std::string_view text);

}  // namespace kv
