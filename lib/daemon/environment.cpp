#include "environment.h"

#include <thread>

namespace kv {

std::time_t DaemonEnvironment::Now() const
{
    return std::time(nullptr);
}

SteadyTime DaemonEnvironment::SteadyNow() const
{
    return std::chrono::steady_clock::now();
}

void DaemonEnvironment::Sleep(Milliseconds duration) const
{
    std::this_thread::sleep_for(duration);
}

std::shared_ptr<const DaemonEnvironment> SystemEnvironment()
{
    // Never destroyed: daemon threads may still wait on it while the process exits.
    static const auto* system = new std::shared_ptr<const DaemonEnvironment>(std::make_shared<DaemonEnvironment>());
    return *system;
}

}  // namespace kv
