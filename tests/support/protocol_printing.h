// The protocol's enums as tests print them, in messages and in the failures
// of gtest's checks: by their numbers.
#pragma once

#include <ostream>

#include "command_table.h"
#include "response_texts.h"

namespace kv {

inline std::ostream& operator<<(std::ostream& out, CommandType type)
{
    return out << int{ToUnderlying(type)};
}

inline std::ostream& operator<<(std::ostream& out, ResponseCode code)
{
    return out << int{ToUnderlying(code)};
}

}  // namespace kv
