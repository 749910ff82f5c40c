// Passwords never reach a trace line or a printed reply: in a JSON text, the
// value of a member whose name says it holds a password is shown as "***".
#pragma once

#include <string>
#include <string_view>

namespace kv {

// What stands in for a hidden value.
constexpr const char* kHiddenValue = "***";

// True for a text that names a password ("password", "old password", ...).
bool NamesPassword(std::string_view text);

// The JSON text as it may be shown: the value of every member that names a
// password, at any depth, is "***", the rest written compactly as it came. A
// text that names no password comes back unchanged; one that names a
// password but does not parse, or nests too deep to walk, is "***" alone.
std::string PasswordsHidden(std::string_view text);

}  // namespace kv
