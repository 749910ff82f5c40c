// The register's end of the serial line: a pseudo-terminal whose slave the
// daemon opens by its path as if it were a serial port, while the register
// reads and writes the master. Everything Linux-specific of the virtual
// register (openpty, termios, poll, eventfd) stays in this file and its .cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv {

class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Opens the pair raw on both ends (no echo, every byte passes) with a
    // non-blocking master. A slave descriptor stays open for the line's life,
    // so the master never sits in hang-up between the daemon's opens. With a
    // link path, a symbolic link there names the slave; an existing symbolic
    // link is replaced, any other file makes the open fail. false with a
    // reason in error.
    bool Open(const std::string& linkPath, std::string& error);
    // Closes both ends and removes the link when it still names this slave.
    void Close();

    bool isOpen() const { return master_ >= 0; }
    const std::string& slavePath() const { return slavePath_; }
    const std::string& linkPath() const { return linkPath_; }

    // Everything the daemon has written so far, without waiting.
    std::vector<uint8_t> ReadAvailable();
    // Writes all bytes, waiting for room at most timeout in all; false when
    // the line did not take them in time.
    bool WriteAll(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout);

    int masterDescriptor() const { return master_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
};

// A descriptor another thread can signal to cut a wait short.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    bool ok() const { return fd_ >= 0; }
    void Raise();
    // Clears a raised signal; true when one was raised.
    bool Consume();
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

enum class WaitResult { Input, Woken, TimedOut };

// Waits for the signal alone; true when it was raised (and consumed).
bool WaitForWake(WakeSignal& wake, std::chrono::milliseconds timeout);

// Waits until the line has input, the signal is raised, or the time-out
// passes (a negative time-out waits without end). Both ready: Woken first.
WaitResult WaitForLine(const PtyLine& line, const WakeSignal& wake, std::chrono::milliseconds timeout);

}  // namespace kv
