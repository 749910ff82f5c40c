// Serial ports as POSIX terminals: a raw line opened, reads and writes bounded in time.
#include "communication.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include "trace.h"

namespace kv {
namespace {

enum class Wait { Ready, TimedOut, Gone };

// Checks one descriptor for the given events and retries when a signal interrupts poll, so EINTR
// never ends a wait early. A timeout of 0 only looks at what is ready now. Any other poll failure
// counts as Gone, as do returned events without the asked one.
Wait WaitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);  // negative: no limit
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return Wait::Gone;
    if (r == 0)
        return Wait::TimedOut;
    if (p.revents & events)
        return Wait::Ready;
    return Wait::Gone;  // hang-up (adapter unplugged), error, closed descriptor
}

// poll takes its timeout as an int count of milliseconds.
int ToMs(Milliseconds d)
{
    return static_cast<int>(d.count());
}

// Returns false when the attributes cannot be read, which is the case for a path that is not a
// terminal, when the speed is refused, or when the settings cannot be applied.
bool ConfigureLine(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);  // every byte 00-FF passes unchanged, no echo, no signals
    // The CSIZE field is cleared before CS8 is set, because the size bits form one field and
    // OR-ing alone would keep old bits. CLOCAL stops the line from depending on modem signals, and
    // CREAD turns the receiver on.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0 and the descriptor non-blocking, a read with nothing buffered fails
    // with EAGAIN at once. serialRead relies on this and does all of its waiting with poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0)
        return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

PortOpenResult SerialCommunication(const std::string& portName, int32_t baud, int& handle)
{
    KV_TRACE(":%s: - :%d:\n\n", TracedText(portName).c_str(), baud);
    // O_NONBLOCK keeps open from waiting on modem lines and keeps reads and writes from blocking.
    // O_NOCTTY keeps the port from becoming the controlling terminal. Only ENOENT gets its own
    // trace line, and every failure gives the same result.
    const int fd = ::open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            KV_TRACE("serial port does not exist.\n");
        return kPortOpenFailed;
    }
    // Not shared: a port another program (or another pass of ours) holds stays its.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !ConfigureLine(fd)) {
        ::close(fd);
        return kPortOpenFailed;
    }
    // handle is written only on success.
    handle = fd;
    return kPortOpened;
}

int CloseSerialCommunication(int handle)
{
    KV_TRACE("Close comport\n");
    ClosePort(handle);
    return 0;
}

void ClosePort(int handle)
{
    // Negative values, kNoPort among them, are ignored.
    if (handle >= 0)
        ::close(handle);
}

int serialRead(uint8_t* buffer, std::size_t n, std::size_t& count, int handle, int timeoutMs,
               const DaemonEnvironment& env, std::optional<SteadyTime> deadline)
{
    // Reset first, so every early return reports nothing read.
    count = 0;
    if (handle < 0 || n == 0)
        return 0;
    const DaemonTimings& t = env.timings();
    // At most the wait, and never past the deadline.
    const auto bounded = [&](Milliseconds wait) {
        if (!deadline)
            return wait;
        // ceil rounds a fraction up, so 0.2 ms left still allows 1 ms. The clamp gives 0 once the
        // deadline has passed. For example, with 30 ms left and a 50 ms wait, the result is 30 ms.
        const auto left = std::chrono::ceil<Milliseconds>(*deadline - env.SteadyNow());
        return std::clamp(left, Milliseconds{0}, wait);
    };

    // The caller's wait, as a poll every step.
    const int step = ToMs(t.serialPollStep);
    // With timeoutMs 250 and a 50 ms step, this gives 5 pauses. A step of 0 or a timeoutMs of 0 or
    // less gives none, leaving only the total time-out wait.
    const int polls = step > 0 && timeoutMs > 0 ? timeoutMs / step : 0;
    // Bytes that are already there are found without any pause.
    Wait w = WaitFor(handle, POLLIN, 0);
    // Only TimedOut continues the loop; Gone ends it at once.
    for (int i = 0; w == Wait::TimedOut && i < polls; ++i) {
        const Milliseconds pause = bounded(t.serialPollStep);
        if (pause.count() <= 0)
            break;
        env.SleepUntilReadable(handle, pause);
        w = WaitFor(handle, POLLIN, 0);
    }
    // Then the port's own wait for a first byte.
    if (w == Wait::TimedOut)
        w = WaitFor(handle, POLLIN, ToMs(bounded(t.readTotalTimeout)));
    if (w != Wait::Ready)
        return 0;

    while (count < n) {
        const ssize_t got = ::read(handle, buffer + count, n - count);
        if (got > 0) {
            count += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means end of file, and any errno other than EAGAIN is a failure. EAGAIN
        // means the line is quiet for now, so the code waits one interval for more bytes.
        if (got == 0 || errno != EAGAIN)
            break;  // end of file or I/O error: keep what came
        const Milliseconds interval = bounded(t.readIntervalTimeout);
        if (interval.count() <= 0 || WaitFor(handle, POLLIN, ToMs(interval)) != Wait::Ready)
            break;
    }
    return 0;
}

WriteResult serialWrite(const uint8_t* buffer, std::size_t n, int handle, const DaemonEnvironment& env,
                        std::optional<SteadyTime> deadline)
{
    const DaemonTimings& t = env.timings();
    // With writeConstant 100 ms and writePerByte 1 ms, a 20-byte write gets 120 ms, or less if the
    // deadline comes sooner.
    SteadyTime until = env.SteadyNow() + t.writeConstant + t.writePerByte * static_cast<long>(n);
    if (deadline)
        until = std::min(until, *deadline);
    return WritePortBytes(buffer, n, handle, [&] {
        // Recomputed on each call and floored at 0, so an expired limit reads as "time is up".
        // This lambda never returns a negative value. duration_cast truncates, so less than 1 ms
        // left counts as 0.
        return std::max(std::chrono::duration_cast<Milliseconds>(until - env.SteadyNow()), Milliseconds{0});
    }) ? kWriteDone : kWriteFailed;
}

bool WritePortBytes(const uint8_t* buffer, std::size_t n, int handle, const std::function<Milliseconds()>& timeLeft)
{
    // With n of 0 and a valid handle, the result is true without touching the port.
    if (handle < 0)
        return false;
    std::size_t written = 0;
    while (written < n) {
        const ssize_t w = ::write(handle, buffer + written, n - written);
        if (w > 0) {
            written += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        // A result of 0 or EAGAIN means the output buffer is full, so the code waits for room.
        if (w < 0 && errno != EAGAIN)
            return false;
        const Milliseconds left = timeLeft();
        // A TimedOut wait loops back to write again. If the limit has passed by then, timeLeft
        // returns 0 and the write fails.
        if (left.count() == 0 || WaitFor(handle, POLLOUT, ToMs(left)) == Wait::Gone)
            return false;
    }
    return true;
}

}  // namespace kv
