// The daemon's single entry for JSON requests (DaemonRequest), operations 1-7:
// register, terminal status, device command, daemon version, remove, device
// list and fetching a queued device message.
#pragma once

namespace kv {

class KvDaemon;

// The "operation" of a DaemonRequest.
enum DaemonOperation : int {
    kOperationRegister = 1,        // "terminals" and "ports" to register
    kOperationTerminalStatus = 2,  // the status of one "terminal"
    kOperationDeviceCommand = 3,   // a register command: "terminal", "type", "timeout", "data"
    kOperationDaemonVersion = 4,
    kOperationRemove = 5,          // "terminals" to remove
    kOperationDeviceList = 6,      // the terminals of one "statusType"
    kOperationFetchMessage = 7,    // the newest queued message of one "terminal"
};
class KvDevice;

// Runs one request (zero-terminated UTF-8 JSON, sent by `endpoint`) on this
// thread and posts at most one reply before it returns. listLock is taken only
// for the look-ups and changes of the lists, never while a register is waited
// for, and no lock is held while the reply is posted. The text is parsed as UTF-8 first and its strings are converted to
// ISO-8859-9 afterwards. A text that is not a JSON object in valid UTF-8, or
// whose strings cannot be converted, gets the reply -1 "Not able to send
// message package." at once; a request without a known operation gets none.
//
// Replies of a device command, the daemon version and a fetched message go to
// "libKvExternal"; the others to the client name that registration set,
// except that a client registered as the daemon's own endpoint is answered on
// "libKvExternal": no reply ever re-enters the daemon as a request.
void OnStrMessage(KvDaemon& daemon, const char* endpoint, const char* text);

// Operation 7: takes the newest message out of the device's queue and posts
// its reply, made under the device's lock; nothing when the queue is empty.
// Older messages stay queued.
void fetchQueuedResponse(KvDevice& device);

}  // namespace kv
