// The two daemon threads. The connection thread passes over the configured
// ports, identifies whoever answers on a free one, binds it to its registered
// device and resumes or pairs it; the device thread passes over the paired
// devices and echoes each one that has been idle longer than the echo
// interval, marking it DISCONNECTED when it no longer answers.
//
// KvDaemon::createThreads starts them; each loops one pass and the pass pause.
// A pass is also a function of its own, so tests drive passes one at a time.
// A pass that fails (memory runs out) ends there and never ends its thread:
// the next pass takes up what it left.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "environment.h"
#include "handshake.h"
#include "kv_daemon.h"

namespace kv {

// Scanned when no port is configured.
constexpr const char* kDefaultPortName = "/dev/ttyUSB0";

// Whole seconds from one moment to a later one, as a clock that ticks once a
// second counts them: from 10.9 s to 11.0 s is one second, from 10.0 s to
// 10.9 s none. Idle times are judged in these, so with the interval 5 an echo
// follows 5 to 6 seconds after the last exchange.
int64_t WholeSecondsBetween(SteadyTime from, SteadyTime to);

// One pass of the connection thread: InitializeDevice for each configured port
// (or kDefaultPortName), in order.
void ConnectionHandlerPass(KvDaemon& daemon, std::stop_token stop = {});

// Identifies, binds and connects the terminal on one port: nothing when no
// device is registered, when a connected device holds the port, or when the
// port does not open; otherwise a port that yields no registered,
// disconnected terminal is closed again, and so is the port of a terminal
// whose echo or pairing fails with an exception, which goes on to the caller.
// The identification holds the lock of the temporary device, and binding,
// resuming or pairing the lock of the registered device; listLock only for the
// moments of the look-ups.
void InitializeDevice(KvDaemon& daemon, const std::string& portName);

// One pass of the device thread: each PAIRED device idle for more whole
// seconds than the echo interval is echoed under its lock; no reply makes it
// DISCONNECTED (port closed, status event). A device in an exchange (its lock
// taken) is not idle and is passed over.
void DeviceHandlerPass(KvDaemon& daemon, std::stop_token stop = {});

// The keep-alive echo; the caller holds the device's lock. A BUSY
// answer (to the request or in place of the reply) makes the stored echo reply
// stand in. A reply with an error code makes the device DISCONNECTED and is
// still returned. A reply whose key-check value is not the session's counts
// as none: the register lost the session.
std::optional<EchoResponse> SayHelloToDeviceAgain(KvDevice& device);

// The thread bodies: passes and pass pauses until stop is requested.
void ConnectionHandler(KvDaemon& daemon, std::stop_token stop);
void DeviceHandler(KvDaemon& daemon, std::stop_token stop);

}  // namespace kv
