// The bytes of the serial line around GMP-3 messages, the same for the daemon
// and for a register: a frame is STX, the message (LEN field through XOR
// byte), ETX; a one-byte answer is ACK, NACK or BUSY.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

// Single answer bytes on the line.
constexpr uint8_t kAckByte = 0x06;   // frame accepted
constexpr uint8_t kNackByte = 0x15;  // frame refused; the sender may repeat it
constexpr uint8_t kBusyByte = 0x16;  // busy: this frame will not be answered

// A frame's bytes beyond the LEN it carries: STX, LEN (2), XOR byte, ETX.
constexpr std::size_t kFrameOverhead = 5;

}  // namespace kv
