// The number behind a protocol enum (command type, response code), for the
// places that take the integer: JSON members, tables indexed by it, the wire.
#pragma once

#include <type_traits>

namespace kv {

template <typename Enum>
    requires std::is_enum_v<Enum>
constexpr std::underlying_type_t<Enum> ToUnderlying(Enum value) noexcept
{
    return static_cast<std::underlying_type_t<Enum>>(value);
}

}  // namespace kv
