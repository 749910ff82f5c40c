// SIGTERM and SIGINT end the program as "Kapat" does: the operation under way
// finishes, then the event loop ends. Linux: the signals are read from a
// signalfd, so no code runs inside a signal handler.
#pragma once

#include <QObject>
#include <functional>

namespace vrkapp {

// Blocks the two signals for this thread and every thread started after it;
// call first thing in main.
void BlockCloseSignals();

// Calls onSignal on the event loop's thread for each signal that arrives;
// false when the signals cannot be watched (they then stay blocked).
bool WatchCloseSignals(QObject* owner, std::function<void()> onSignal);

}  // namespace vrkapp
