// One registered terminal (or the temporary device that identifies whoever
// answers on a port), with its port, session, handshake records and the queue
// of messages it sent.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "communication.h"
#include "environment.h"
#include "handshake.h"
#include "key_agreement.h"
#include "message_writer.h"
#include "serial_frame.h"
#include "session_keys.h"

namespace kv {

class KvDaemon;

enum DeviceStatus : int32_t {
    kDeviceDisconnected = 1,  // no port bound
    kDeviceConnected = 2,     // bound to a port, pairing or session check under way
    kDevicePaired = 4,        // session agreed or resumed
};

// Results of the frame exchange (0, 1, 3) and of the command exchange (0, 1, 4).
enum ExchangeResult : int {
    kExchangeDone = 0,      // accepted, handled, or answered and posted
    kExchangeRefused = 1,   // NACK, nothing usable, not sent
    kExchangeBusy = 3,      // BUSY, or a frame that no command expected
    kExchangeNoAnswer = 4,  // sent, but no answer within the wait
};

// Results of FindResponse.
enum FindResult : int {
    kResponseFound = 0,
    kResponseNotFound = 1,
};

// Results of KvDaemon::pushMessage.
enum PushResult : int {
    kMessageQueued = 0,
    kMessageNotQueued = 1,  // unknown terminal, a repeat, or too long for a queue entry
};

// Results of lenCRCCheck.
enum LengthCheck : int {
    kLengthInvalid = 0,
    kLengthValid = 1,
};

// Kinds of DeviceEventCode words.
constexpr uint32_t kEventStatus = 1;
constexpr uint32_t kEventMessage = 2;

// A terminal number: 12 printable ASCII characters without quotes or
// backslashes, so that it travels in JSON texts and trace lines as it is.
bool IsTerminalNumber(std::string_view text);

// Checksum16 of the first 11 characters of the terminal number in bits 31-16,
// the kind in bits 15-8, the value in bits 7-0.
uint32_t DeviceEventWord(std::string_view terminal, uint32_t kind, uint32_t value);

// A message received from the terminal: its packet order number (0 when it
// carries none) and its bytes from the LEN field through the ETX, zero-filled.
struct QueuedPacket {
    int32_t pon = 0;
    std::array<uint8_t, kGmp3BufferSize> data{};
};

// Packet order numbers travel as three BCD digits pairs: compare them modulo this.
constexpr uint32_t kPonModulus = 1000000;

// The eight handshake records: the last request built and the last reply
// accepted of each handshake. echoResponse also stands in for the reply of a
// register that answered BUSY.
struct HandshakeRecords {
    InitRequest initRequest{};
    InitResponse initResponse{};
    KeyRequest keyRequest{};
    KeyResponse keyResponse{};
    CloseRequest closeRequest{};
    CloseResponse closeResponse{};
    EchoRequest echoRequest{};
    EchoResponse echoResponse{};
};

// The messages the terminal sent, waiting until a command or a fetch takes
// them. Under the daemon's queueLock.
struct AnswerQueue {
    std::vector<QueuedPacket> responses;  // oldest first
    int32_t lastQueuedPon = 0;            // the last one queued: a repeat is queued once
};

// The methods are defined by concern:
//   kv_device.cpp                 construction, packet order numbers
//   port/frame_exchange.cpp       frames: trysendingPackage, receiveAckNack,
//                                 tryReceivingPackage, MessageHandler
//   port/answer_queue.cpp         FindResponse (and KvDaemon::pushMessage)
//   requests/command_exchange.cpp KV_EX_SendEX, buildDataMessage
//   daemon_uncalled.cpp           openPort, sendAck, sendNack, sendDataMessage,
//                                 startReaderThread, readerThread
// Pairing and the keep-alive (session/) work on a device through free functions.
class KvDevice {
public:
    // kv_device.cpp

    // The temporary device: empty terminal number, session of the slot that a
    // new device would take.
    explicit KvDevice(KvDaemon& daemon);
    // A registered terminal: DISCONNECTED, no port, session from its slot.
    KvDevice(KvDaemon& daemon, std::string terminalNumber);
    // Stops the reader thread, then closes a port still bound: a device that
    // was removed while a thread still worked on it lets go of its port here.
    ~KvDevice();
    KvDevice(const KvDevice&) = delete;
    KvDevice& operator=(const KvDevice&) = delete;

    KvDaemon& daemon() const { return daemon_; }

    // The packet order number of the next request, as it goes on the wire
    // (modulo kPonModulus). 0 never goes out: it stands for "no number" and
    // would match any queued answer. The caller holds lock.
    uint32_t takePacketOrderNumber();

    // port/frame_exchange.cpp: callers hold this device's lock for the whole
    // send-and-receive, and not listLock. Results: kExchangeDone
    // accepted, kExchangeRefused refused or nothing usable, kExchangeBusy BUSY
    // (or a frame that no command expected).

    // Writes message (from its LEN field through the XOR byte) as one frame and
    // waits for the answer.
    ExchangeResult trysendingPackage(const uint8_t* message, std::size_t len);
    ExchangeResult receiveAckNack();
    // Reads one frame (at least the minimum frame wait), answers ACK or NACK
    // (three attempts) and leaves the accepted message, LEN field through XOR
    // byte, in buffer; buffer is cleared when none was accepted.
    ExchangeResult tryReceivingPackage(std::span<uint8_t, kGmp3BufferSize> buffer, int timeoutMs);
    // Splits bytes into frames, queues or drops each, raises unsolicited-message
    // events and judges ACK, NACK and BUSY bytes.
    ExchangeResult MessageHandler(const uint8_t* data, std::size_t len);

    // port/answer_queue.cpp: takes the newest queued message carrying tag
    // (and, unless pon is 0, the packet order number pon) out of the queue
    // into destination: its LEN field and body, without the XOR byte.
    FindResult FindResponse(std::span<uint8_t> destination, uint32_t tag, uint32_t pon);

    // requests/command_exchange.cpp

    // A data message of this terminal: packet order number pon, the date and
    // time of now, the ciphertext as data item and the session's HMAC key. Its
    // length, 0 when it cannot be built.
    std::size_t buildDataMessage(uint32_t pon, std::time_t now, uint32_t groupTag, uint32_t dataTag,
                                 std::span<const uint8_t> ciphertext, std::span<uint8_t> out) const;
    // The exchange of one register command: encrypts the payload (length 0:
    // none) with the session keys, sends it as a data message under the next
    // packet order number and waits up to timeoutMs (at least the frame
    // reader's minimum) for the answer carrying the reply tag of groupTag and
    // that number, looking for it in the queue before and after every read, so
    // that an answer that came before or instead of the ACK is still found.
    // Takes lock for the whole exchange (the caller holds no lock): the reply
    // is made under it and posted once it is released. The wait bounds the
    // whole command, the wait for lock included: within it and one read
    // time-out of the port it ends, refused when lock never came free.
    // kExchangeDone: the answer (or the code-9 stand-in for a BUSY register)
    //     was made into a reply and posted;
    // kExchangeRefused: not sent (refused, unencryptable, unbuildable),
    //     nothing posted;
    // kExchangeNoAnswer: nothing posted; every PAIRED terminal is echoed sooner.
    ExchangeResult KV_EX_SendEX(uint32_t groupTag, uint32_t dataTag, const uint8_t* payload, std::size_t length,
                                uint32_t timeoutMs);

    // daemon_uncalled.cpp: nothing running calls these.

    // SerialCommunication with portName at 115200 into port; its result.
    PortOpenResult openPort();
    // Single answer bytes on the port.
    void sendAck();
    void sendNack();
    // Under lock: takes the next packet order number, builds a
    // data message with the session's HMAC key and sends it without reading an
    // answer. The send result, or kExchangeRefused when the message could
    // not be built.
    ExchangeResult sendDataMessage(uint32_t groupTag, uint32_t dataTag, const uint8_t* ciphertext,
                                   std::size_t length);
    // Reads frames on this device's port every two seconds into the daemon's
    // packetList while no exchange holds lock, until the device is destroyed. 1.
    int startReaderThread();

    // Members; guarded by lock unless noted (the lock order is in kv_daemon.h).

    // Held for every exchange on the port; a command waits for it no longer
    // than its own wait allows.
    std::timed_mutex lock;

    // The terminal and its port: status, port and portName are written under
    // both lock and the daemon's listLock, and read under either.
    std::string portName;  // empty while not bound
    std::string serial;    // the 12-character terminal number; never changes
    int32_t status = kDeviceDisconnected;
    int port = kNoPort;
    SteadyTime lastActivity{};  // last successful exchange
    // Taken out of the daemon's list: it is no longer paired, echoed or saved.
    std::atomic<bool> removed{false};

    // The session and the numbering of requests.
    SessionKeys session{};
    uint32_t nextPon = 1;           // under lock; written to the wire modulo kPonModulus
    std::array<uint8_t, 32> kcv{};  // key-check value of session

    // Pairing (session/pairing.cpp).
    DhKeyPair dh;  // the own key pair of the pairing under way
    int32_t handshakeFlag = 1;
    int32_t closeValue = 0;
    std::time_t closeTime = 0;
    HandshakeRecords handshake;
    // The last handshake answer (echo, Init, key or Close reply; LEN field
    // through XOR byte) that the frame reader set aside since the last frame
    // went out, wherever among the reads it came: with the answer byte, or
    // next to a message of the register's own. Empty when none; under lock.
    std::vector<uint8_t> handshakeReply;

    // Answers (port/answer_queue.cpp).
    AnswerQueue queue;  // under the daemon's queueLock
    uint32_t expectedTag = 0;  // reply group tag a waiting command expects; under lock
    // No read or write on the port waits past this while it is set, however
    // the bytes arrive; set for the length of a command. Under lock.
    std::optional<SteadyTime> exchangeDeadline;

private:
    void readerThread(std::stop_token stop);

    KvDaemon& daemon_;
    std::jthread reader_;  // declared last: stopped and joined before the rest goes
};

// port/frame_exchange.cpp: length check of a received message (LEN field
// through XOR byte).
LengthCheck lenCRCCheck(const uint8_t* message, std::size_t len);

}  // namespace kv
