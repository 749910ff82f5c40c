// The answer queue: every frame a terminal sends (handshake answers aside) waits
// in its device's responses until a command or a fetch takes it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bcd.h"
#include "dump.h"
#include "gmp3_tags.h"
#include "kv_daemon.h"
#include "trace.h"

namespace kv {
namespace {

constexpr int kTerminalSearchBytes = 20;
constexpr int kResponseHeadBytes = 20;

// Where the 12-character terminal number of a message (from its LEN field)
// starts: at "QZ", else "QR", among its first bytes, else right after LEN. The
// number always lies whole inside the message.
std::size_t TerminalOffset(std::span<const uint8_t> message)
{
    for (uint32_t prefix : {0x515Au /* QZ */, 0x5152u /* QR */}) {
        const int last = findValueBytes(message, 0, kTerminalSearchBytes, prefix, 2);
        if (last >= 1 && static_cast<std::size_t>(last) - 1 + kTerminalNumberLength <= message.size())
            return static_cast<std::size_t>(last) - 1;
    }
    return 2;
}

// The packet order number (item DF8208, three BCD bytes), 0 without one.
int32_t PacketOrderNumber(std::span<const uint8_t> message)
{
    const int tagEnd = findValueBytes(message, 0, static_cast<int>(message.size()), kTagPacketOrder, 3);
    if (tagEnd < 0 || static_cast<std::size_t>(tagEnd) + 5 > message.size())
        return 0;
    return static_cast<int32_t>(BcdToInt(message.data() + tagEnd + 2, 3));
}

}  // namespace

PushResult KvDaemon::pushMessage(const uint8_t* message, std::size_t len)
{
    std::lock_guard<std::recursive_mutex> listGuard(listLock);
    std::lock_guard<std::mutex> queueGuard(queueLock);
    KV_TRACE("%s\n", logTimestamp().c_str());
    // A message must hold LEN and a terminal number, and fit a queue entry.
    if (!message || len < 2 + kTerminalNumberLength || len > kGmp3BufferSize)
        return kMessageNotQueued;
    const std::span<const uint8_t> bytes(message, len);
    const std::string_view terminal(reinterpret_cast<const char*>(message) + TerminalOffset(bytes),
                                    kTerminalNumberLength);
    const int32_t pon = PacketOrderNumber(bytes);

    KvDevice* device = findDevice(terminal);
    if (!device)
        return kMessageNotQueued;
    if (pon == device->queue.lastQueuedPon) {
        KV_TRACE("ERROR : Package is already added queue of %s with pon: %d -- it->pon: %d\n",
                 device->serial.c_str(), pon, device->queue.lastQueuedPon);
        return kMessageNotQueued;
    }
    for (auto it = device->queue.responses.rbegin(); it != device->queue.responses.rend(); ++it) {
        if (it->pon == pon) {
            KV_TRACE("ERROR : Package is already exist in queue of %s with pon: %d -- it->pon: %d\n",
                     device->serial.c_str(), pon, it->pon);
            return kMessageNotQueued;
        }
    }
    QueuedPacket& packet = device->queue.responses.emplace_back();
    packet.pon = pon;
    std::memcpy(packet.data.data(), message, len);
    KV_TRACE("Add packet to queue with pon : %d to device %s \n", pon, device->serial.c_str());
    HexDump("ADD TO QEUEU found pack \n", message, len);
    device->queue.lastQueuedPon = pon;
    return kMessageQueued;
}

FindResult KvDevice::FindResponse(std::span<uint8_t> destination, uint32_t tag, uint32_t pon)
{
    std::lock_guard<std::mutex> queueGuard(daemon_.queueLock);
    KV_TRACE("\n");
    for (auto it = queue.responses.rbegin(); it != queue.responses.rend(); ++it) {
        const int found = findValueBytes(it->data, 0, kResponseHeadBytes, tag, 3);
        KV_TRACE("FindResponse : pon : %d ,res -> %d\n", static_cast<int>(pon), found);
        if (found < 0)
            continue;
        std::printf("-----------------Resposen pon num %d\n-----------------\n", it->pon);
        // The wire carries the number modulo 1000000, so months of commands still match.
        if (pon != 0 && pon % kPonModulus != static_cast<uint32_t>(it->pon))
            continue;
        const std::size_t len = std::min<std::size_t>(
            (static_cast<std::size_t>(it->data[0]) << 8 | it->data[1]) + 2, std::min(destination.size(), it->data.size()));
        std::copy_n(it->data.begin(), len, destination.begin());
        queue.responses.erase(std::next(it).base());
        return kResponseFound;
    }
    return kResponseNotFound;
}

}  // namespace kv
