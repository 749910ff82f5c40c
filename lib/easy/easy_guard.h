// No exception leaves the easy API through its C interface. Each hand-written
// export runs its work through Guarded, the register-command exports through
// the command runner, which does the same:
//
//   KV_EXPORT int KV_start_service(void)
//   {
//       return Guarded([] { ... });
//   }
#pragma once

#include <utility>

#include "KvExternalEasy.h"
#include "export_guard.h"

namespace kv::easy {

// body()'s result; KV_ERROR_MEMORY when memory ran out, KV_ERROR_GENERIC for
// any other exception.
template <typename Body>
int Guarded(Body&& body) noexcept
{
    return GuardExport(static_cast<int>(KV_ERROR_MEMORY), static_cast<int>(KV_ERROR_GENERIC),
                       std::forward<Body>(body));
}

}  // namespace kv::easy
