// The production environment: the system clocks, real sleeps and waits on a descriptor.
#include "environment.h"

#include <cerrno>
#include <poll.h>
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

void DaemonEnvironment::SleepUntilReadable(int fd, Milliseconds duration) const
{
    pollfd p{fd, POLLIN, 0};
    const auto deadline = SteadyNow() + duration;
    for (;;) {
        const auto left = std::chrono::ceil<Milliseconds>(deadline - SteadyNow()).count();
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) >= 0 || errno != EINTR)
            return;
    }
}

std::shared_ptr<const DaemonEnvironment> SystemEnvironment()
{
    // Never destroyed: daemon threads may still wait on it while the process exits.
    static const auto* system = new std::shared_ptr<const DaemonEnvironment>(std::make_shared<DaemonEnvironment>());
    return *system;
}

}  // namespace kv
