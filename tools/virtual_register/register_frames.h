// The register's side of the framing: splitting the bytes that arrive on the
// line into frames, one-byte answers and stray bytes, and wrapping outgoing
// messages into frames. The register reads a frame by its LEN field and
// checks LEN and the XOR byte; a frame that breaks off, ends without ETX or
// fails a check is damaged. What follows a damaged frame is dropped until the
// line has been quiet, and only then is the damage reported, so a damaged
// frame is refused once and the host's next frame is never dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serial_frame.h"

namespace kv {

// A message (LEN field to XOR byte) never exceeds the codec's 4096 bytes.
constexpr std::size_t kMaxMessage = 4096;
// LEN must cover at least the terminal number and a group tag.
constexpr std::size_t kMinMessageLen = 12 + 3;

// STX, the message, ETX.
std::vector<uint8_t> FrameMessage(std::span<const uint8_t> message);

// Empty when the message (LEN field to XOR byte) is sound, else what is wrong.
std::string CheckMessage(std::span<const uint8_t> message);

struct LineEvent {
    enum Kind {
        Frame,    // a sound frame: message holds LEN field to XOR byte
        Damaged,  // a frame refused: reason says why
        Control,  // ACK, NACK or BUSY outside a frame: byte
        Stray,    // bytes outside frames that mean nothing: bytes
    };
    Kind kind;
    std::vector<uint8_t> message;
    uint8_t byte = 0;
    std::vector<uint8_t> bytes;
    std::string reason;
};

class FrameReader {
public:
    void Feed(std::span<const uint8_t> bytes, std::vector<LineEvent>& out);
    // The line has been quiet for the frame gap: a frame still open is
    // damaged, and a damage seen before is reported now.
    void Quiet(std::vector<LineEvent>& out);
    // Whether the reader waits for the rest of a frame or for the line to calm
    // down (the caller then arms the frame gap).
    bool Pending() const { return state_ != State::Hunting; }

private:
    enum class State { Hunting, InFrame, Dropping };
    void Damage(std::string reason);
    void FlushStray(std::vector<LineEvent>& out);

    State state_ = State::Hunting;
    std::vector<uint8_t> frame_;
    LineEvent damage_{LineEvent::Damaged, {}, 0, {}, {}};
    std::vector<uint8_t> stray_;
};

}  // namespace kv
