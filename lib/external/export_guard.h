// No exception leaves the library through its C interface. An export whose
// work may throw (a failed allocation above all) runs it through GuardExport,
// which turns the exception into the export's own failure result.
//
//   KV_EXPORT int KV_External_RegisterDevices(const char* registration)
//   {
//       return kv::GuardExport(kRegistrationRefused, kRegistrationRefused, [&] { return Register(...); });
//   }
#pragma once

#include <cxxabi.h>

#include <new>
#include <stdexcept>
#include <utility>

namespace kv {

// body()'s result, or onMemory when memory ran out (a container refusing a
// size it cannot hold counts as that), or onOther for any other exception.
// The unwinding of a cancelled thread passes: it is no exception of the
// export's, and the runtime ends the process when it is caught for good.
template <typename Result, typename Body>
Result GuardExport(Result onMemory, Result onOther, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (const std::bad_alloc&) {
        return onMemory;
    } catch (const std::length_error&) {
        return onMemory;
    } catch (...) {
        return onOther;
    }
}

// The same for an export without a result: the work is dropped.
template <typename Body>
void GuardExport(Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

}  // namespace kv
