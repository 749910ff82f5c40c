// The daemon object: the registered terminals, the ports to scan, the session
// table and the locks that guard them.
//
// Lock order, outermost first:
//   1. a device's lock: every exchange on its port, held for a whole
//      identification, pairing, keep-alive echo or command, and over the
//      device's session, handshake records and numbering. A thread holds at
//      most one device's lock.
//   2. listLock (recursive): the lists, the client texts, the session table,
//      and each device's status, port and portName (written under both the
//      device's lock and listLock, read under either). Held only for the
//      moments of a look-up or a change, never while a line is waited on, so
//      one silent register never holds up the others.
//   3. cryptoLock or queueLock, innermost: a thread holding one takes no other.
// Devices are shared: a thread takes a device out of the list (under listLock)
// and keeps it alive while it works on it, so a device removed meanwhile goes
// only when the last such thread lets go. The status callback runs with none
// of these locks held (EventHold), and so do the application's callbacks that
// replies reach.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "environment.h"
#include "kv_device.h"
#include "session_keys.h"

namespace kv {

constexpr const char* kDaemonVersion = "1.0.0.30";

// The methods are defined in kv_daemon.cpp, except where a method names its file.
class KvDaemon {
public:
    static constexpr std::size_t kMaxDevices = 64;  // the size of sessionTable

    // The process-wide daemon: created on first use (thread-safe) with the
    // system environment and never destroyed, since its threads may still run
    // while the process exits. Everything they use is as immortal (the
    // environment, the router's slot, constant tables), and the cryptography
    // library is told not to clean up at exit.
    static KvDaemon& getInstance();

    // Tests and tools may build their own daemons.
    explicit KvDaemon(std::shared_ptr<const DaemonEnvironment> environment = SystemEnvironment());
    virtual ~KvDaemon();
    KvDaemon(const KvDaemon&) = delete;
    KvDaemon& operator=(const KvDaemon&) = delete;

    const DaemonEnvironment& environment() const { return *environment_; }

    void setEchoInterval(int32_t seconds);
    int32_t getEchoInterval() const;  // daemon_uncalled.cpp

    // Registration; each takes listLock. A number already listed stays as it
    // is; a 65th terminal and a text that is no terminal number are refused
    // with a trace line. An unknown number removes nothing. Removal marks the
    // device removed and moves the sessions behind it one slot up; the device
    // goes (its port closed) once no thread works on it any more. Callers of
    // the removals do not hold listLock.
    enum class AddResult { Added, AlreadyListed, ListFull, NotATerminalNumber };
    AddResult addDevice(const std::string& terminalNumber);
    // True when every number is listed afterwards.
    bool addDevices(const std::vector<std::string>& terminalNumbers);
    void removeDevice(const std::string& terminalNumber);
    // Removes each, then moves every remaining session to its device's new slot.
    void removeDevices(const std::vector<std::string>& terminalNumbers);

    // Stores the status; DISCONNECTED closes the port. Raises kind 1 with value 1
    // when a PAIRED device is disconnected and with value 4 on every PAIRED.
    // The caller holds the device's lock; this takes listLock for the change.
    void setStatus(KvDevice& device, int32_t status);

    // Copies session to or from the device's sessionTable slot (the position of
    // the first device with its number, else the list length); the caller
    // holds the device's lock. A removed device has no slot: nothing is copied.
    void saveSession(const KvDevice& device);
    void loadSession(KvDevice& device);

    // session/key_check.cpp: kcv := the key-check value of the device's
    // session, under cryptoLock. A session that is all zeros (never agreed)
    // gets an all-zero value, which is never taken for a remembered session.
    void CreateKCV(KvDevice& device);

    // port/answer_queue.cpp: queues a received message (LEN field through
    // ETX) with the device whose terminal number it carries.
    PushResult pushMessage(const uint8_t* message, std::size_t len);

    // The first device with exactly this terminal number; the caller holds listLock.
    KvDevice* findDevice(std::string_view terminalNumber);
    // The same, kept alive for the caller; takes listLock.
    std::shared_ptr<KvDevice> shareDevice(std::string_view terminalNumber);

    // requests/answer_parser.cpp: converts a reply (ISO-8859-9 JSON) to UTF-8
    // and posts it to "libKvExternal"; a reply that cannot be converted goes
    // as the terminal's damaged-answer reply.
    void sendResponse(const std::string& reply, std::string_view terminal);

    // "YYYY-MM-DD HH:MM:SS--" of the environment's wall clock, local time.
    std::string logTimestamp() const;

    void clearInitExtraBytes();  // daemon_uncalled.cpp

    // session/daemon_threads.cpp: starts the connection thread and the device
    // thread unless they run already: once for the life of the daemon. A
    // daemon that is destroyed stops and joins them first; the process-wide
    // one never is.
    void createThreads();

    // Members, in the order of the data model. All guarded by listLock unless noted.
    int32_t threadCount = 10;
    std::vector<std::thread::id> threads;  // entry 0 connection thread, entry 3 device thread
    std::string clientName;                // endpoint of registration replies; sent at pairing
    // Frames collected by device reader threads; under queueLock.
    std::list<std::array<uint8_t, kGmp3BufferSize>> packetList;
    std::vector<std::shared_ptr<KvDevice>> devices;  // registration order
    std::vector<std::string> portNames;    // ports to scan, in the order added
    std::string apiVersion;                // client version text sent at pairing
    std::array<uint8_t, 32> initExtraBytes{};
    int32_t ipcMode = 2;
    std::atomic<int32_t> echoInterval;  // seconds; read and written without a lock
    std::array<SessionKeys, kMaxDevices> sessionTable{};

    std::recursive_mutex listLock;
    std::mutex cryptoLock;  // key slot 9 and every AES operation
    std::mutex queueLock;   // every device's responses and lastQueuedPon
    std::mutex deviceThreadLock;  // held by the device thread for its life

private:
    void init();
    std::size_t sessionSlot(std::string_view terminalNumber);  // caller holds listLock
    // Takes the device out of the list and its session out of the table; caller holds listLock.
    std::shared_ptr<KvDevice> unlinkDevice(std::string_view terminalNumber);
    void raiseStatusEvent(const KvDevice& device, uint32_t value);
    void stopThreads();  // session/daemon_threads.cpp: requests both to stop, then joins them

    std::shared_ptr<const DaemonEnvironment> environment_;
    // Last: stopped and joined before anything they use goes. Started under listLock.
    std::jthread connectionThread_;
    std::jthread deviceThread_;
};

// session/key_check.cpp: the key-check value of a session: 32 bytes 0xFF
// encrypted under its Key_ENC (through key slot 9) with its IV, without
// padding, under cryptoLock. A register that holds the same session reports
// the same value. false when the cipher fails.
constexpr std::size_t kKcvLength = 32;
bool SessionKeyCheckValue(KvDaemon& daemon, const SessionKeys& session, std::span<uint8_t, kKcvLength> out);

// Hands a DeviceEventCode to the status callback as "KvDaemon.out": at once,
// or, while this thread is inside an EventHold, when its outermost hold ends.
void RaiseDeviceEvent(uint32_t word);

// The daemon raises events deep inside its exchanges, holding a device's lock
// and perhaps listLock. A callback that called back in from there (a command
// to the same terminal, removing it) would wait forever for a lock its own
// thread holds. So the
// daemon's threads and requests begin a hold before they take those locks:
// their events wait, in order, until the outermost hold of the thread ends,
// and reach the callback on the same thread with none of the locks held.
class EventHold {
public:
    EventHold();
    ~EventHold();
    EventHold(const EventHold&) = delete;
    EventHold& operator=(const EventHold&) = delete;
};

// Searches the n bytes (1-4) of value, most significant first, in a row; the
// first byte lies in [from, to), the rest may follow past to but never past the
// end of bytes. The index of the value's last byte, or -1.
int findValueBytes(std::span<const uint8_t> bytes, int from, int to, uint32_t value, int n);

}  // namespace kv
