// UNCALLED: what the daemon defines but nothing running calls. These complete
// the daemon's facilities as the system describes them; the library's live
// paths never reach them (tests/daemon/uncalled_test.cpp holds them to their
// behaviour). The members of this kind are defined in daemon_uncalled.cpp too:
// KvDaemon::getEchoInterval and clearInitExtraBytes; KvDevice::openPort,
// sendAck, sendNack, sendDataMessage and startReaderThread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "environment.h"

namespace kv {

// Daemon utilities.
void sleepMs(const DaemonEnvironment& env, int milliseconds);
// The daemon's version text, "1.0.0.30".
const char* daemonVersionText();
// SHA-256 of the bytes into 32 output bytes: 1, or 0 on failure.
int computeSha256(const uint8_t* data, std::size_t length, uint8_t out[32]);
// The serial ports the system knows (terminals backed by a device), each
// written as its /dev path into the next slotSize-byte slot of buffer (at most
// slots of them, cut to fit). count is the number written; 1 when at least one
// was found, else 0.
int enumerateSerialPorts(char* buffer, std::size_t slotSize, std::size_t slots, int& count);
std::vector<std::string> getSerialPortList();
int daemonStub1();
void daemonStub2();

// Serial port.
// Bytes waiting in the port's input queue, -1 when the query fails.
int serialBytesInQueue(int handle);
// A write that waits without limit until every byte went out: 1, or 0 when the
// port fails.
int serialWriteOverlapped(const uint8_t* buffer, std::size_t n, int handle);
// The line's own read time-out (tenths of a second, at most 25.5 s) for
// blocking readers; serialRead waits through poll and the environment's
// timings instead. 0, or -1 when the port is not a terminal.
int setSerialTimeouts(int handle, int readTotalTimeoutMs);

// Frames.
// XOR of the n bytes after the two LEN bytes, n taken as an 8-bit count.
uint8_t computeXor(const uint8_t* message, int n);
// FF8B01 -> FF8E01.
uint32_t requestTagToResponseTag(uint32_t requestGroupTag);

// Message router. The stubs do nothing; registerIpcHandler installs the
// daemon's request entry as the message callback (calling KvIPC_Stub1 first
// when the daemon's ipcMode is 1) and notifies the word 0 without an endpoint
// name; setIpcMode stores the daemon's ipcMode. All return 0.
int KvIPC_Stub1();
int KvIPC_Stub2();
int registerIpcHandler();
int setIpcMode(int32_t mode);
// printf-style output to standard output.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Device lists.
// DeviceListJson of the process-wide daemon, in a 4096-byte buffer owned by
// the calling thread: valid until this thread's next call, cut to 4095
// characters.
const char* getDeviceListJson(int32_t statusType);

}  // namespace kv
