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

// Commands the calling thread has handed to the service so far (protocol.cpp).
unsigned CommandsSentByThisThread();

// body()'s result; KV_ERROR_MEMORY when memory ran out, KV_ERROR_GENERIC for
// any other exception. Once a command of the export has gone out, the
// register may have acted on it: memory that runs out after that (printing or
// reading the reply) gives KV_ERROR_GENERIC, the result of an answer that
// could not be read, never KV_ERROR_MEMORY, which says nothing was done.
template <typename Body>
int Guarded(Body&& body)
{
    const unsigned sentBefore = CommandsSentByThisThread();
    const int result = GuardExport(static_cast<int>(KV_ERROR_MEMORY), static_cast<int>(KV_ERROR_GENERIC),
                                   std::forward<Body>(body));
    if (result == KV_ERROR_MEMORY && CommandsSentByThisThread() != sentBefore)
        return KV_ERROR_GENERIC;
    return result;
}

}  // namespace kv::easy
