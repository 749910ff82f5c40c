// Frame-level facilities beside the command exchange: single answer bytes, the
// unanswered data message and the device reader thread.
#include <chrono>
#include <cstring>

#include "checksum.h"
#include "command_table.h"
#include "data_message.h"
#include "datetime.h"
#include "kv_daemon.h"

namespace kv {
namespace {

// The reader pauses about 2 s between attempts, in 50 ms steps, so a stop request is noticed
// within one step.
constexpr Milliseconds kReaderPause{2000};
constexpr Milliseconds kReaderStep{50};

}  // namespace

uint8_t computeXor(const uint8_t* message, int n)
{
    // The first two bytes, the LEN field, are skipped, and n is narrowed to 8 bits.
    return XorBytes(message + 2, static_cast<uint8_t>(n));
}

uint32_t requestTagToResponseTag(uint32_t requestGroupTag)
{
    return ReplyTagOf(requestGroupTag);
}

int KvDevice::openPort()
{
    // The baud value only reaches the trace line. port is set only on success, and the int is 0 on
    // success or 256 on failure.
    return SerialCommunication(portName, kLineBaudRate, port);
}

void KvDevice::sendAck()
{
    // No deadline is given here, so only the write time-out bounds this write.
    serialWrite(&kAckByte, 1, port, daemon_.environment());
}

void KvDevice::sendNack()
{
    serialWrite(&kNackByte, 1, port, daemon_.environment());
}

int KvDevice::sendDataMessage(uint32_t groupTag, uint32_t dataTag, const uint8_t* ciphertext, std::size_t length)
{
    // listLock first: the frame reader queues what comes back under it.
    std::lock_guard<std::recursive_mutex> list(daemon_.listLock);
    // readerThread takes the same two locks in the same order, listLock first, so neither waits on
    // the other in reverse order.
    std::lock_guard<std::mutex> guard(lock);
    const std::time_t now = daemon_.environment().Now();
    DataMessageInput in;
    in.terminal = serial;
    in.packetOrderNumber = takePacketOrderNumber();
    in.date = static_cast<uint32_t>(DateToYymmdd(now, 0));
    in.time = static_cast<uint32_t>(TimeToHhmmss(now, 1));
    in.groupTag = groupTag;
    in.dataTag = dataTag;
    // A null ciphertext gives an empty span whatever length says.
    in.ciphertext = std::span<const uint8_t>(ciphertext, ciphertext ? length : 0);
    in.keyHmac = session.Key_HMAC;
    uint8_t message[kGmp3BufferSize];
    const std::size_t len = Gmp3_BuildDataMessage(message, in);
    // A build that yields 0 bytes returns 1 without sending anything.
    if (len == 0)
        return 1;
    return trysendingPackage(message, len);
}

int KvDevice::startReaderThread()
{
    // Only one reader runs per device, and a second call while it is running does nothing. The
    // result is always 1.
    if (!reader_.joinable())
        reader_ = std::jthread([this](std::stop_token stop) { readerThread(stop); });
    return 1;
}

void KvDevice::readerThread(std::stop_token stop)
{
    const DaemonEnvironment& env = daemon_.environment();
    while (!stop.stop_requested()) {
        // Never block on listLock: whoever removes this device holds it while
        // waiting for this thread to end.
        if (daemon_.listLock.try_lock()) {
            {
                std::lock_guard<std::mutex> guard(lock);
                std::array<uint8_t, kGmp3BufferSize> buffer{};
                // A timeout of 0 still waits at least minFrameWait inside tryReceivingPackage.
                // Only a result of 0 queues the buffer.
                if (tryReceivingPackage(buffer, 0) == 0) {
                    std::lock_guard<std::mutex> queueGuard(daemon_.queueLock);
                    daemon_.packetList.push_back(buffer);
                }
            }
            // The device lock's scope has already closed here, so it is released before listLock.
            daemon_.listLock.unlock();
        }
        // Time spent receiving is not subtracted, so the full pause follows every attempt.
        for (Milliseconds slept{0}; slept < kReaderPause && !stop.stop_requested(); slept += kReaderStep)
            env.Sleep(kReaderStep);
    }
}

}  // namespace kv
