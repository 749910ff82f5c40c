// Text conversion between UTF-8, which every library interface speaks, and
// ISO-8859-9, which the register speaks.
#pragma once

#include <memory>

namespace kv {

// A converted, zero-terminated text owned by the caller.
using ConvertedText = std::unique_ptr<char[]>;

// Null for a null text, and when the converter cannot be opened or the buffer
// cannot be allocated. A byte or character that cannot be converted becomes '?'
// and conversion goes on, so one odd character never cuts a request short.
// Any thread may call these at any time: each call uses its own converter.
ConvertedText iso8859_9_to_utf8(const char* text);
ConvertedText utf8_to_iso8859_9(const char* text);

}  // namespace kv
