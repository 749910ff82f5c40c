// A pseudo-terminal pair standing in for a serial cable: the daemon opens the
// slave by its path, the test plays the register on the master.
#pragma once

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvtest {

class PtyPair {
public:
    PtyPair()
    {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        path_ = name;
        // Raw on both ends: cooked mode would turn CR, LF, 0x03, 0x11, 0x13 ... into actions.
        for (int fd : {master_, slave_}) {
            termios tio{};
            ::tcgetattr(fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        CloseMaster();
        if (slave_ >= 0)
            ::close(slave_);  // kept open all along, so the master never sits in hang-up
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& path() const { return path_; }
    // The register's end (non-blocking), for a register that runs on its own thread.
    int masterFd() const { return master_; }
    void CloseMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    // Writes as the register and returns once the bytes are readable on the
    // daemon's side (a pty hands them over asynchronously).
    void Send(const std::vector<uint8_t>& bytes)
    {
        const int before = Pending();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (w > 0)
                done += static_cast<std::size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Pending() < before + static_cast<int>(bytes.size()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    // What the daemon wrote, waiting up to a second (or wait) for at least n bytes.
    std::vector<uint8_t> Receive(std::size_t n, std::chrono::milliseconds wait = std::chrono::seconds(1))
    {
        std::vector<uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            uint8_t buf[4096];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r > 0)
                out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

    // What the daemon wrote that is already there, without waiting.
    std::vector<uint8_t> ReceiveNow()
    {
        std::vector<uint8_t> out;
        uint8_t buf[4096];
        ssize_t r;
        while ((r = ::read(master_, buf, sizeof buf)) > 0)
            out.insert(out.end(), buf, buf + r);
        return out;
    }

private:
    int Pending() const
    {
        int n = 0;
        ::ioctl(slave_, FIONREAD, &n);
        return n;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace kvtest
