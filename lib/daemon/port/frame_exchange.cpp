// Frames on the wire: STX, a GMP-3 message (LEN field through XOR byte), ETX;
// and the one-byte answers ACK, NACK and BUSY.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dump.h"
#include "gmp3_tags.h"
#include "kv_daemon.h"
#include "response_texts.h"
#include "serial_frame.h"
#include "trace.h"

namespace kv {
namespace {

// A frame must at least hold the terminal number and the group tag.
constexpr std::size_t kMinFrameLen = kTerminalNumberLength + 3;
// Bytes of a frame that hold its group tag, and where an answer's tag is looked for.
constexpr int kFrameHeadBytes = 20;
constexpr int kFrameTagSearchBytes = 25;
constexpr std::size_t kMaxRecordedFrames = 1024;
constexpr std::size_t kMinMessageLength = 48;
constexpr std::size_t kAckCollectionSize = 16384;

// The longest message a frame can bring: the whole frame fits a read buffer.
// An STX announcing more is no frame's start.
constexpr std::size_t kMaxFrameLen = kGmp3BufferSize - kFrameOverhead;

// A frame found in received bytes: where its STX is, and its LEN.
struct FrameAt {
    std::size_t start;
    std::size_t len;
    std::size_t end() const { return start + len + kFrameOverhead - 1; }  // index of its ETX
};

// The first frame in bytes whose LEN is readable and possible: a stray STX
// announcing more than any frame holds is passed over at once, so the frame
// behind it is read rather than waited past.
bool FirstFrameHeader(const uint8_t* bytes, std::size_t count, FrameAt& frame)
{
    for (std::size_t from = 0; from < count;) {
        const auto* stx = static_cast<const uint8_t*>(std::memchr(bytes + from, kStx, count - from));
        if (!stx)
            return false;
        const auto start = static_cast<std::size_t>(stx - bytes);
        if (start + 2 >= count)
            return false;
        frame = {start, static_cast<std::size_t>(bytes[start + 1]) << 8 | bytes[start + 2]};
        if (frame.len <= kMaxFrameLen)
            return true;
        from = start + 1;
    }
    return false;
}

// Whether the bytes hold at least one complete frame that passes the length check.
bool HoldsWholeFrame(const uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i + 2 < count; ++i) {
        if (bytes[i] != kStx)
            continue;
        const FrameAt frame{i, static_cast<std::size_t>(bytes[i + 1]) << 8 | bytes[i + 2]};
        if (frame.end() < count && bytes[frame.end()] == kEtx &&
            lenCRCCheck(bytes + i + 1, frame.len + 3) == kLengthValid)
            return true;
    }
    return false;
}

bool TagInHead(std::span<const uint8_t> head, uint32_t tag)
{
    return findValueBytes(head, 0, static_cast<int>(head.size()), tag, 3) >= 0;
}

void WriteByte(KvDevice& device, uint8_t byte)
{
    serialWrite(&byte, 1, device.port, device.daemon().environment(), device.exchangeDeadline);
}

int ReadInto(KvDevice& device, uint8_t* buffer, std::size_t n, Milliseconds wait)
{
    std::size_t count = 0;
    serialRead(buffer, n, count, device.port, static_cast<int>(wait.count()), device.daemon().environment(),
               device.exchangeDeadline);
    return static_cast<int>(count);
}

}  // namespace

LengthCheck lenCRCCheck(const uint8_t* message, std::size_t len)
{
    if (len < kMinMessageLength)
        return kLengthInvalid;
    const std::size_t fieldLen = static_cast<std::size_t>(message[0]) << 8 | message[1];
    if (len - 3 == fieldLen)
        return kLengthValid;
    KV_TRACE("lenCRCCheck len != pack[0] + pack[1]     %d != %d \n", static_cast<int>(len - 3),
             static_cast<int>(fieldLen));
    return kLengthInvalid;
}

ExchangeResult KvDevice::trysendingPackage(const uint8_t* message, std::size_t len)
{
    if (!message || len == 0 || len > kGmp3BufferSize)
        return kExchangeRefused;
    handshakeReply.clear();  // what answers this frame is still to come
    std::vector<uint8_t> frame(len + 2);
    frame.front() = kStx;
    std::memcpy(frame.data() + 1, message, len);
    frame.back() = kEtx;
    KV_TRACE("WRTIE TO SERIAL PORT %s\n", daemon_.logTimestamp().c_str());
    HexDump("Sent package :", frame.data(), frame.size());
    // A frame that did not go out in time cannot be answered: not sent.
    if (serialWrite(frame.data(), frame.size(), port, daemon_.environment(), exchangeDeadline) != kWriteDone)
        return kExchangeRefused;
    return receiveAckNack();
}

ExchangeResult KvDevice::receiveAckNack()
{
    const DaemonTimings& t = daemon_.environment().timings();
    uint8_t first[2] = {};
    const int n = ReadInto(*this, first, 1, t.ackWait);
    KV_TRACE("received ack len %d %02X %02X \n", n, first[0], first[1]);
    if (n == 1) {
        switch (first[0]) {
        case kAckByte:
            KV_TRACE("ack receivd\n");
            return kExchangeDone;
        case kNackByte:
            return kExchangeRefused;
        case kBusyByte:
            return kExchangeBusy;
        default:
            break;
        }
    }
    KV_TRACE("unknown ack\n");

    // Something else came first, a frame most likely: collect what follows.
    std::vector<uint8_t> collected(kAckCollectionSize);
    std::size_t count = static_cast<std::size_t>(n);
    collected[0] = first[0];
    uint8_t chunk[kGmp3BufferSize];
    static const char* const kReadNames[] = {"receiveAckNack ilk okuma len : %d\n",
                                             "receiveAckNack ikinci okuma len : %d\n",
                                             "receiveAckNack ucncu okuma len : %d\n"};
    for (std::size_t round = 0; round < t.followUpReads.size(); ++round) {
        const int got = ReadInto(*this, chunk, sizeof chunk, t.followUpReads[round]);
        if (round == 0)
            HexDump("Multi read 1 ", chunk, static_cast<std::size_t>(got));
        std::printf(kReadNames[round], got);
        if (got <= 0)
            break;
        if (round == 0)
            KV_TRACE("Last read len %d \n", got);
        std::memcpy(collected.data() + count, chunk, static_cast<std::size_t>(got));
        count += static_cast<std::size_t>(got);
    }
    const ExchangeResult result = MessageHandler(collected.data(), count);
    // A frame that came in place of the answer byte was taken: say so, or the
    // register keeps repeating it.
    if (HoldsWholeFrame(collected.data(), count))
        WriteByte(*this, kAckByte);
    return result;
}

ExchangeResult KvDevice::tryReceivingPackage(std::span<uint8_t, kGmp3BufferSize> buffer, int timeoutMs)
{
    const DaemonTimings& t = daemon_.environment().timings();
    const Milliseconds wait = std::max(Milliseconds{timeoutMs}, t.minFrameWait);
    std::vector<uint8_t> collected(kGmp3BufferSize);
    std::vector<uint8_t> chunk(kGmp3BufferSize);
    std::size_t count = 0;

    for (int attempt = 0; attempt < 3; ++attempt) {
        count = 0;
        std::fill(buffer.begin(), buffer.end(), uint8_t{0});
        FrameAt frame{};
        bool headerKnown = false;
        for (;;) {
            const auto got = static_cast<std::size_t>(ReadInto(*this, chunk.data(), chunk.size(), wait));
            if (got == 0 || count + got > collected.size())
                break;  // silence; bytes that would not fit are dropped
            std::memcpy(collected.data() + count, chunk.data(), got);
            count += got;
            // The frame is whole at LEN + 5 bytes from its STX, whatever byte a
            // chunk happens to end on.
            headerKnown = FirstFrameHeader(collected.data(), count, frame);
            if ((headerKnown && count > frame.end()) || count == collected.size())
                break;
        }

        if (count <= 2)  // nothing, or a lone answer byte
            return MessageHandler(collected.data(), count);

        const bool whole = headerKnown && count > frame.end() && collected[frame.end()] == kEtx;
        const uint8_t* message = whole ? collected.data() + frame.start + 1 : collected.data() + 1;
        const std::size_t messageLen = whole ? frame.len + 3 : count - 2;
        std::memcpy(buffer.data(), message, std::min(messageLen, buffer.size()));
        KV_TRACE("READ BUFFER %s", daemon_.logTimestamp().c_str());
        HexDump("Received Pack:", message, messageLen);

        if (whole && lenCRCCheck(message, messageLen) == kLengthValid) {
            WriteByte(*this, kAckByte);
            return MessageHandler(collected.data(), count);
        }
        WriteByte(*this, kNackByte);
        std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    }
    return MessageHandler(collected.data(), count);
}

ExchangeResult KvDevice::MessageHandler(const uint8_t* data, std::size_t len)
{
    KV_TRACE("%s", "");
    HexDump(" KvDevice::MessageHandler  pack to decode \n", data, len);
    if (len == 0)
        return kExchangeRefused;

    struct Recorded {
        std::size_t start, end;
    };
    std::vector<Recorded> recorded;
    ExchangeResult result = kExchangeRefused;

    std::size_t i = 0;
    while (i < len) {
        if (data[i] != kStx || i + 2 >= len) {
            ++i;
            continue;
        }
        const FrameAt frame{i, static_cast<std::size_t>(data[i + 1]) << 8 | data[i + 2]};
        if (frame.end() >= len || data[frame.end()] != kEtx) {
            ++i;
            continue;
        }
        const std::span<const uint8_t> bytes(data + i, frame.len + kFrameOverhead);
        i = frame.end() + 1;
        if (frame.len < kMinFrameLen)
            continue;  // too short to carry a terminal number and a group tag

        const auto head = bytes.first(std::min<std::size_t>(kFrameHeadBytes, bytes.size()));
        // Handshake answers are not queued: the handshake code that waits for
        // one takes it from handshakeReply.
        if (TagInHead(head, kTagEchoResponse) || TagInHead(head, kTagInitResponse) ||
            (TagInHead(head, kTagKeyResponse) && expectedTag != kTagKeyResponse) ||
            (TagInHead(head, kTagCloseResponse) && expectedTag != kTagCloseResponse)) {
            KV_TRACE("unwanted pack\n");
            handshakeReply.assign(bytes.begin() + 1, bytes.end() - 1);
            result = kExchangeDone;
            continue;
        }

        const bool queued = daemon_.pushMessage(bytes.data() + 1, frame.len + 4) == kMessageQueued;
        if (recorded.size() < kMaxRecordedFrames)
            recorded.push_back({frame.start, frame.end()});
        if (queued && expectedTag != 0 && TagInHead(head, expectedTag)) {
            KV_TRACE("expected tag %04X\n", expectedTag);
            result = kExchangeDone;
            continue;
        }
        if (queued) {
            // Nobody waits for this one: the register spoke on its own.
            KV_TRACE("%s Send there is a message signal\n", daemon_.logTimestamp().c_str());
            daemon_.setEchoInterval(daemon_.environment().timings().echoIntervalSeconds);
            uint32_t type = kUnknownCommandType;
            const int at = findValueBytes(bytes, 0, kFrameTagSearchBytes, 0xFF8E, 2);
            if (at >= 0 && static_cast<std::size_t>(at) + 1 < bytes.size())
                type = tagCodeMap(kAnswerGroupBase | bytes[static_cast<std::size_t>(at) + 1]);
            const std::string_view terminal(reinterpret_cast<const char*>(bytes.data()) + 3, kTerminalNumberLength);
            RaiseDeviceEvent(DeviceEventWord(terminal, kEventMessage, type));
        }
        if (expectedTag != 0) {
            KV_TRACE("expected tag %04X\n", expectedTag);
            result = kExchangeDone;
        } else {
            KV_TRACE("expected tag 0\n");
            result = kExchangeBusy;
        }
    }

    // An answer byte right before or after a recorded frame decides, the last one last.
    std::vector<std::pair<uint8_t, bool>> answerBytes;  // byte, lies after the frame
    for (const Recorded& r : recorded) {
        if (r.start > 0)
            answerBytes.emplace_back(data[r.start - 1], false);
        if (r.end + 1 < len)
            answerBytes.emplace_back(data[r.end + 1], true);
    }
    for (const auto& [byte, after] : answerBytes) {
        if (byte == kAckByte) {
            KV_TRACE("ACK \n");
            result = kExchangeDone;
        } else if (byte == kNackByte) {
            KV_TRACE("NACK \n");
            result = kExchangeRefused;
        } else if (byte == kBusyByte) {
            KV_TRACE("%s", after ? "BUSY  \n" : "BUSY \n");
            result = kExchangeBusy;
        }
    }
    if (recorded.empty()) {
        switch (data[len - 1]) {
        case kAckByte:
            KV_TRACE("ACK at the end \n");
            return kExchangeDone;
        case kNackByte:
            KV_TRACE("NACK at the end\n");
            return kExchangeRefused;
        case kBusyByte:
            KV_TRACE("BUSY at the end\n");
            return kExchangeBusy;
        default:
            break;
        }
    }
    return result;
}

}  // namespace kv
