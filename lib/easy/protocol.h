// The easy API's side of the JSON command interface: the send wrapper through
// which every register command goes, the waits and reply buffers of the
// commands, the state of a terminal and the callbacks installed at the start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "KvExternalEasy.h"
#include "command_table.h"

namespace kv::easy {

// Reply buffers of the register commands: the default, and those of the
// replies that may run long.
constexpr int kReplyBufferSize = 2048;
constexpr int kLargeReplyBufferSize = 16384;    // detailed payments
constexpr int kListReplyBufferSize = 4096;      // the section list, the daily data (12 section names and more)
constexpr int kDetailsReplyBufferSize = 65536;  // receipt details (two lists of up to 60 entries)

// The daemon's DeviceStatus values.
constexpr int kDeviceDisconnected = 1;
constexpr int kDevicePaired = 4;

// Sends one command under the library's mutex, held for the whole exchange,
// so that commands of all threads and terminals run one at a time. The result
// is KV_External_SendCommand's (bytes of the reply, the reply's negative
// status, 0 when sent without a reply buffer, -1 when no reply came), or
// KV_ERROR_SERVICE_NOT_READY, with nothing sent and the buffer untouched,
// before the service is started.
int send_command(const char* terminal, CommandType commandType, const void* record, char* reply, int replySize,
                 uint32_t waitMs);

// The run-time registration text of one terminal or port:
// {"terminals":["QR0000000001"]} or {"ports":["/dev/ttyS0"]}.
std::string SingleItemRegistration(const char* member, std::string_view item);

// The waits of the register commands and of the payments, in milliseconds.
uint32_t CommandWaitMs();
uint32_t PaymentWaitMs();

// Registers the text of the last start again until the service takes it
// (at most 120 tries, 0.5 s apart); 0. Nothing calls it.
int register_devices_retry();

// The message and ready callbacks that KV_start_service installs.
int KV_STDCALL KV_progress_callback(const char* sender, const char* text);
int KV_STDCALL KV_onready_callback(const char* sender, uint32_t eventCode);

}  // namespace kv::easy
