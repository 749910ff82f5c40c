// The serial port layer: the daemon's only contact with the hardware. Ports are
// POSIX terminals named by their device path; a port is an int descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "environment.h"

namespace kv {

constexpr int kNoPort = -1;
constexpr int32_t kLineBaudRate = 115200;

enum PortOpenResult : int {
    kPortOpened = 0,
    kPortOpenFailed = 256,
};

enum WriteResult : int {
    kWriteDone = 0,
    kWriteFailed = 1,
};

// Opens the port for exclusive use, raw 8N1 at 115200 without flow control.
// kPortOpened with the descriptor in handle, or kPortOpenFailed (a missing
// path, a port held elsewhere, a path that is not a terminal) with handle
// untouched and nothing left open. The baud argument only appears in the
// trace line.
PortOpenResult SerialCommunication(const std::string& portName, int32_t baud, int& handle);

// Closes the descriptor (nothing for kNoPort); always 0.
int CloseSerialCommunication(int handle);
// The same without the trace line, for a device that is disconnected.
void ClosePort(int handle);

// Waits up to timeoutMs (in steps of the poll step) and then up to the read
// total time-out for a first byte, then reads on while bytes keep arriving
// within the interval time-out, up to n bytes. count is what was read, 0 when
// nothing came or the port is gone (hang-up, I/O error). No wait goes past the
// deadline, when one is given: then only what is there already is read.
// Always 0.
int serialRead(uint8_t* buffer, std::size_t n, std::size_t& count, int handle, int timeoutMs,
               const DaemonEnvironment& env, std::optional<SteadyTime> deadline = std::nullopt);

// Writes all n bytes within the write time-out (per byte plus constant), and
// before the deadline when one is given.
WriteResult serialWrite(const uint8_t* buffer, std::size_t n, int handle, const DaemonEnvironment& env,
                        std::optional<SteadyTime> deadline = std::nullopt);

// Writes all n bytes, waiting for room as long as timeLeft() allows (a
// negative value: no limit, zero: time is up). False when the port fails or
// time ran out first.
bool WritePortBytes(const uint8_t* buffer, std::size_t n, int handle, const std::function<Milliseconds()>& timeLeft);

}  // namespace kv
