// The frame reader, and outgoing messages framed.
#include "register_frames.h"

#include "checksum.h"

namespace kv {

// No byte stuffing is done. The message must already hold the LEN field and the XOR byte.
std::vector<uint8_t> FrameMessage(std::span<const uint8_t> message)
{
    std::vector<uint8_t> frame;
    frame.reserve(message.size() + 2);
    frame.push_back(kStx);
    frame.insert(frame.end(), message.begin(), message.end());
    frame.push_back(kEtx);
    return frame;
}

std::string CheckMessage(std::span<const uint8_t> message)
{
    // Layout: two LEN bytes (high byte first), LEN bytes of body, then the XOR byte. For example,
    // LEN 15 needs 18 bytes.
    if (message.size() < 3)
        return "too short";
    const std::size_t len = static_cast<std::size_t>(message[0]) << 8 | message[1];
    if (len + 3 != message.size())
        return "LEN " + std::to_string(len) + " does not match " + std::to_string(message.size()) + " bytes";
    if (len < kMinMessageLen)
        return "LEN " + std::to_string(len) + " below terminal number and group tag";
    // The XOR covers only the body, not the LEN field.
    if (XorBytes(&message[2], len) != message[2 + len])
        return "XOR byte wrong";
    return {};
}

void FrameReader::FlushStray(std::vector<LineEvent>& out)
{
    if (stray_.empty())
        return;
    // Stray bytes go out as one event ahead of the control byte or frame that ends them, so line
    // order is kept.
    LineEvent e{LineEvent::Stray, {}, 0, std::move(stray_), {}};
    out.push_back(std::move(e));
    stray_.clear();
}

void FrameReader::Damage(std::string reason)
{
    damage_.bytes = std::move(frame_);
    damage_.reason = std::move(reason);
    frame_.clear();
    state_ = State::Dropping;
}

void FrameReader::Feed(std::span<const uint8_t> bytes, std::vector<LineEvent>& out)
{
    for (const uint8_t b : bytes) {
        switch (state_) {
        case State::Dropping:
            // After damage, everything is ignored until Quiet reports it.
            break;
        case State::Hunting:
            if (b == kStx) {
                FlushStray(out);
                frame_.assign(1, b);
                state_ = State::InFrame;
            } else if (b == kAckByte || b == kNackByte || b == kBusyByte) {
                FlushStray(out);
                out.push_back(LineEvent{LineEvent::Control, {}, b, {}, {}});
            } else {
                stray_.push_back(b);
            }
            break;
        case State::InFrame: {
            frame_.push_back(b);
            if (frame_.size() < 3)
                break;
            // LEN is readable once STX and both LEN bytes are in.
            const std::size_t len = static_cast<std::size_t>(frame_[1]) << 8 | frame_[2];
            // An oversized LEN is refused at once instead of waiting for the bytes. For example,
            // LEN 4094 gives 4097 > 4096.
            if (len + 3 > kMaxMessage) {
                Damage("LEN " + std::to_string(len) + " too large");
                break;
            }
            // A whole frame is STX, two LEN bytes, LEN body bytes, the XOR byte and ETX, which is
            // len + 5.
            if (frame_.size() < len + 5)
                break;
            // ETX is only looked for where LEN puts it, so a 0x03 inside the body does not end the
            // frame.
            if (frame_.back() != kEtx) {
                Damage("no ETX after LEN " + std::to_string(len));
                break;
            }
            std::vector<uint8_t> message(frame_.begin() + 1, frame_.end() - 1);
            std::string problem = CheckMessage(message);
            if (!problem.empty()) {
                Damage(std::move(problem));
                break;
            }
            out.push_back(LineEvent{LineEvent::Frame, std::move(message), 0, {}, {}});
            frame_.clear();
            state_ = State::Hunting;
            break;
        }
        }
    }
    // Stray bytes are reported at the end of every Feed rather than held across reads.
    FlushStray(out);
}

void FrameReader::Quiet(std::vector<LineEvent>& out)
{
    if (state_ == State::InFrame)
        Damage("frame broke off after " + std::to_string(frame_.size()) + " bytes");
    if (state_ == State::Dropping) {
        // damage_ is reset after the move, so the next damage starts from an empty event.
        out.push_back(std::move(damage_));
        damage_ = LineEvent{LineEvent::Damaged, {}, 0, {}, {}};
    }
    state_ = State::Hunting;
    frame_.clear();
}

}  // namespace kv
