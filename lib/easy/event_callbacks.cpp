// Device events: the callbacks installed at the start run on the daemon's
// threads and only start workers; the workers find the terminal by its
// checksum and call the application's callbacks stored in its entry.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common.h"
#include "easy_context.h"
#include "export_guard.h"
#include "easy_log.h"
#include "protocol.h"
#include "reply_parser.h"
#include "scaled_numbers.h"

namespace kv::easy {
namespace {

constexpr uint32_t kStatusEventKind = 1;
constexpr uint32_t kMessageEventKind = 2;
constexpr int kPaymentMessageSize = 2048;
constexpr const char* kNoTerminalLine = "Kayıtlı OKC bulunamadı";
// The answer announced was no longer queued when its worker came for it (a
// command of the terminal took it first): the callback learns that the payment
// began and its answer is not to be had. Never a success, nor BUSY's -9, on
// which an application would try again and charge the card twice.
constexpr int kAnswerNotFound = KV_PAYMENT_IN_PROGRESS;

const char* Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

// The payment record of a reply; the time value from its date and time.
int ParsePayment(const std::string& terminal, const char* reply, payment_result& record)
{
    std::memset(&record, 0, sizeof record);
    const int result = parse_command_response(terminal.c_str(), reply, CommandType::Payment, -1, &record,
                                              sizeof record, nullptr);
    if (result == 0)
        record.time_value = record.date != 0 || record.time != 0 ? yymmdd_hhmm_to_time_t(record.date, record.time) : 0;
    return result;
}

void device_status_thread(int32_t checksum, int32_t value)
{
    easy_context& context = Context();
    device_status_changed_callback callback = nullptr;
    device_status_info info{};
    {
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        const crc_entry* crc = context.FindChecksum(checksum);
        if (crc == nullptr) {
            PrintLine(stdout, kNoTerminalLine);
            return;
        }
        const device_entry* entry = context.FindDevice(crc->terminal);
        if (entry == nullptr)
            return;
        callback = entry->on_status_changed;
        std::memcpy(info.terminal, entry->terminal, sizeof info.terminal);
        info.state = value;
    }
    if (callback != nullptr)
        callback(info);
}

void payment_message_thread(int32_t checksum)
{
    easy_context& context = Context();
    char reply[kPaymentMessageSize] = {};
    std::string terminal;
    // The entry's payment callbacks as they were when the answer came (none
    // for a terminal no longer configured).
    payment_callback onPayment = nullptr;
    payment_detailed_callback onDetailed = nullptr;
    cs_payment_detailed_callback onCs = nullptr;
    {
        // The fetch runs under the mutex: the router has one reply slot for
        // every synchronous request.
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        const crc_entry* crc = context.FindChecksum(checksum);
        if (crc == nullptr) {
            PrintLine(stdout, kNoTerminalLine);
            return;
        }
        terminal = crc->terminal;
        if (const device_entry* entry = context.FindDevice(terminal)) {
            onPayment = entry->on_payment;
            onDetailed = entry->on_payment_detailed;
            onCs = entry->on_cs_payment_detailed;
        }
        context.environment->GetMessage(terminal.c_str(), reply, sizeof reply);
        reply[sizeof reply - 1] = '\0';
    }
    PrintLine(stdout, (std::string("KV_onready_callback JSON Response: ") + reply).c_str());
    const bool found = reply[0] != '\0';
    if (onPayment != nullptr) {
        onPayment(found ? record_command_status(terminal.c_str(), reply) : kAnswerNotFound);
    } else if (onDetailed != nullptr) {
        payment_result answer{};
        const int result = found ? ParsePayment(terminal, reply, answer) : kAnswerNotFound;
        context.handedOut.paymentAnswer.Lend(onDetailed, result, answer);
    } else if (onCs != nullptr) {
        payment_result answer{};
        cs_payment_result cs{};
        const int result = found ? ParsePayment(terminal, reply, answer) : kAnswerNotFound;
        if (result == 0)
            cs = ToCsPaymentResult(answer);
        context.handedOut.csPaymentAnswer.Lend(onCs, result, cs);
    }
}

}  // namespace

// The daemon's threads call these two: what goes wrong in them (a worker
// that cannot start, memory for a line) is their result, never an exception
// in that thread.
constexpr int kCallbackFailed = -1;

int KV_STDCALL KV_progress_callback(const char* sender, const char* text)
{
    return GuardExport(kCallbackFailed, kCallbackFailed, [&] {
        EASY_LOG(Info, "KV_progress_callback", "FROM: %s => %s", Text(sender), Text(text));
        return 0;
    });
}

int KV_STDCALL KV_onready_callback(const char*, uint32_t eventCode)
{
    return GuardExport(kCallbackFailed, kCallbackFailed, [&] {
        PrintLine(stdout, "KV_onready_callback");
        const auto checksum = static_cast<int32_t>(eventCode >> 16);
        const uint32_t kind = (eventCode >> 8) & 0xFF;
        const auto value = static_cast<int32_t>(eventCode & 0xFF);
        char lines[64];
        std::snprintf(lines, sizeof lines, "crc: %d\ntype: %d\nStatus: %d\n", checksum, static_cast<int>(kind), value);
        std::fputs(lines, stderr);

        EasyEnvironment& environment = *Context().environment;
        if (kind == kStatusEventKind)
            return environment.StartWorker([checksum, value] { device_status_thread(checksum, value); })
                       ? 0
                       : kCallbackFailed;
        if (kind == kMessageEventKind && value == ToUnderlying(CommandType::Payment)) {
            PrintLine(stdout, "############### PAYMENT MESSAGE RECEIVED ###############");
            return environment.StartWorker([checksum] { payment_message_thread(checksum); }) ? 0 : kCallbackFailed;
        }
        return 0;
    });
}

}  // namespace kv::easy
