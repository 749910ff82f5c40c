// The daemon's single entry for JSON requests (DaemonRequest), operations 1-7:
// register, terminal status, device command, daemon version, remove, device
// list and fetching a queued device message.
#pragma once

namespace kv {

class KvDaemon;
class KvDevice;

// Runs one request (zero-terminated UTF-8 JSON, sent by `endpoint`) on this
// thread, under the daemon's listLock, and posts at most one reply before it
// returns. The text is parsed as UTF-8 first and its strings are converted to
// ISO-8859-9 afterwards. A text that is not a JSON object in valid UTF-8, or
// whose strings cannot be converted, gets the reply -1 "Not able to send
// message package." at once; a request without a known operation gets none.
//
// Replies of operations 3, 4 and 7 go to "libKvExternal"; those of 1, 2, 5
// and 6 to the client name that operation 1 registered, except that a client
// registered as the daemon's own endpoint is answered on "libKvExternal": no
// reply ever re-enters the daemon as a request.
void OnStrMessage(KvDaemon& daemon, const char* endpoint, const char* text);

// Takes the newest message out of the device's queue and hands it to
// ParseResponse; nothing when the queue is empty. Older messages stay queued.
void fetchQueuedResponse(KvDevice& device);

}  // namespace kv
