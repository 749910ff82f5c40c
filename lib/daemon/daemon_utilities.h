// Small facilities of the daemon that its running paths do not use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "environment.h"

namespace kv {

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

}  // namespace kv
