// No exception leaves the library through its C interface. An export whose
// work may throw (a failed allocation above all) runs it through GuardExport,
// which turns the exception into the export's own failure result.
//
//   KV_EXPORT int KV_External_RegisterDevices(const char* registration)
//   {
//       return kv::GuardExport(kRegistrationRefused, kRegistrationRefused, [&] { return Register(...); });
//   }
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

namespace kv {

// Whether the exception being handled is one of C++. The unwinding of a
// cancelled thread is not: it must pass, and the runtime ends the process
// when it is caught for good. (Catching it by its type would bind a reference
// to the null object it comes with.)
inline bool HandlingCppException()
{
    return static_cast<bool>(std::current_exception());
}

// body()'s result, or onMemory when memory ran out (a container refusing a
// size it cannot hold counts as that), or onOther for any other exception.
// The unwinding of a cancelled thread passes.
template <typename Result, typename Body>
Result GuardExport(Result onMemory, Result onOther, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return onMemory;
    } catch (const std::length_error&) {
        return onMemory;
    } catch (...) {
        if (!HandlingCppException())
            throw;
        return onOther;
    }
}

// The same for an export without a result: the work is dropped.
template <typename Body>
void GuardExport(Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        if (!HandlingCppException())
            throw;
    }
}

}  // namespace kv
