// SIGTERM and SIGINT through a signalfd on the event loop.
#include "close_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace vrkapp {
namespace {

// The one signal set shared by both functions, so the signals that are blocked are exactly the
// ones the signalfd reads.
sigset_t CloseSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void BlockCloseSignals()
{
    const sigset_t set = CloseSignals();
    // signalfd only receives signals that are blocked; unblocked, SIGTERM and SIGINT would take
    // their default action and end the process at once.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool WatchCloseSignals(QObject* owner, std::function<void()> onSignal)
{
    const sigset_t set = CloseSignals();
    // Non-blocking, so the read loop below stops once the queue is drained instead of waiting.
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        return false;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
    // The descriptor is closed when the notifier is destroyed together with its owner.
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [fd, onSignal = std::move(onSignal)] {
        signalfd_siginfo info;
        // Drains every queued record and calls onSignal once for each; the loop ends on the first
        // short or failed read.
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            onSignal();
    });
    return true;
}

}  // namespace vrkapp
