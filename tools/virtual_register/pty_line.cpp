// The pseudo-terminal of the line, the link to its slave, and the waits on it and on a wake signal.
#include "pty_line.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv {
namespace {

// VMIN 1 with VTIME 0 makes a blocking read wait for at least one byte with no timer; the master
// is made non-blocking separately in Open.
bool MakeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// A negative timeout becomes -1, which poll treats as waiting with no limit; large timeouts are
// clamped to INT_MAX.
int ToPollMs(std::chrono::milliseconds t)
{
    if (t.count() < 0)
        return -1;
    return t.count() > INT_MAX ? INT_MAX : static_cast<int>(t.count());
}

// Replaces a symbolic link (never any other file) with one naming the target.
bool PlaceLink(const std::string& link, const std::string& target, std::string& error)
{
    struct stat st{};
    // An existing regular file or directory at the link path is left alone and reported. The
    // unlink's result is not checked: anything that remains makes symlink fail with EEXIST below.
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a symbolic link";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot create " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

PtyLine::~PtyLine()
{
    Close();
}

bool PtyLine::Open(const std::string& linkPath, std::string& error)
{
    // Reopening first releases any previous line and its link.
    Close();
    char name[PATH_MAX] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        master_ = slave_ = -1;
        return false;
    }
    slavePath_ = name;
    // Raw before the first byte moves: a cooked line would echo the register's
    // writes back and act on 0x03, 0x11, 0x13 and line ends.
    if (!MakeRaw(slave_) || !MakeRaw(master_)) {
        error = std::string("cannot make the line raw: ") + std::strerror(errno);
        Close();
        return false;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // With no link path, clients must use slavePath_ directly.
    if (!linkPath.empty()) {
        if (!PlaceLink(linkPath, slavePath_, error)) {
            Close();
            return false;
        }
        linkPath_ = linkPath;
    }
    return true;
}

void PtyLine::Close()
{
    // The link is removed only if it still names this slave, so a link pointed elsewhere in the
    // meantime survives.
    if (!linkPath_.empty()) {
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n > 0 && slavePath_ == std::string(target, static_cast<std::size_t>(n)))
            ::unlink(linkPath_.c_str());
        linkPath_.clear();
    }
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    slavePath_.clear();
}

// Relies on the master being non-blocking: reads repeat until read returns 0 or fails with
// anything but EINTR, so all buffered bytes come back in one call.
std::vector<uint8_t> PtyLine::ReadAvailable()
{
    std::vector<uint8_t> out;
    if (master_ < 0)
        return out;
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN: drained
    }
    return out;
}

// One deadline covers every partial write. On timeout or a hard error it returns false, and the
// bytes already written stay sent. When the master reports EAGAIN, poll waits for room until the
// deadline.
bool PtyLine::WriteAll(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout)
{
    if (master_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, ToPollMs(left));
    }
    return true;
}

// The eventfd is a non-blocking counter; if creation fails fd_ is -1 and the writes and reads on
// it fail.
WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Each raise adds 1; raises made before a consume add up.
void WakeSignal::Raise()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

// A read returns the whole count and resets it to zero, so many raises cause one wake.
bool WakeSignal::Consume()
{
    uint64_t value = 0;
    return ::read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value) && value > 0;
}

// Returns false on timeout or poll failure; on success it clears the signal so the next wait
// blocks again.
bool WaitForWake(WakeSignal& wake, std::chrono::milliseconds timeout)
{
    pollfd p{wake.descriptor(), POLLIN, 0};
    if (::poll(&p, 1, ToPollMs(timeout)) <= 0 || !(p.revents & POLLIN))
        return false;
    wake.Consume();
    return true;
}

WaitResult WaitForLine(const PtyLine& line, const WakeSignal& wake, std::chrono::milliseconds timeout)
{
    pollfd p[2] = {{wake.descriptor(), POLLIN, 0}, {line.masterDescriptor(), POLLIN, 0}};
    const int n = ::poll(p, 2, ToPollMs(timeout));
    if (n <= 0)
        return WaitResult::TimedOut;
    // The wake is checked first, so when both are ready the wake wins and input stays buffered for
    // later.
    if (p[0].revents & POLLIN)
        return WaitResult::Woken;
    // Hang-up and error count as input, so the caller's read is the one that discovers the
    // condition.
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR))
        return WaitResult::Input;
    return WaitResult::TimedOut;
}

}  // namespace kv
