// Detached worker threads of the easy API (POSIX threads: the one file that
// knows them).
#pragma once

#include <cstddef>
#include <functional>

namespace kv::easy {

constexpr std::size_t kWorkerStackSize = 1048576;

// Starts work on a detached thread with the given stack size. False when the
// thread could not be started: the work is then destroyed here, not run.
bool StartDetachedWorker(std::function<void()> work, std::size_t stackSize = kWorkerStackSize);

// Workers started here that have not finished their work yet.
int RunningWorkers();

}  // namespace kv::easy
