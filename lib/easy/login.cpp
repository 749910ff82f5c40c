// Cashier log-in, the first register command of the easy API.
#include <cstring>

#include "common.h"
#include "easy_context.h"
#include "easy_log.h"
#include "protocol.h"

namespace {

constexpr int kCashierLoginCommand = 35;

}  // namespace

extern "C" {

// Pairing is checked before the null arguments, so an unpaired terminal returns
// KV_ERROR_DEVICE_NOT_PAIRED even when the password is null.
KV_EXPORT int KV_login_cashier(const char* terminal, int cashier_id, const char* password)
{
    using namespace kv::easy;
    if (KV_is_device_paired(terminal) == 0)
        return KV_ERROR_DEVICE_NOT_PAIRED;
    if (terminal == nullptr || password == nullptr)
        return KV_ERROR_GENERIC;
    cashier_login_args args;
    // Zeroing first leaves the unused password bytes and any padding at zero.
    std::memset(&args, 0, sizeof args);
    args.cashierid = cashier_id;
    CopyFixed(args.password, sizeof args.password, password);

    char reply[kReplyBufferSize] = {};
    const int sent = send_command(terminal, kCashierLoginCommand, &args, reply, sizeof reply, CommandWaitMs());
    // Only -1 and KV_ERROR_SERVICE_NOT_READY end the call early; any other send result goes on to
    // read the reply.
    if (sent == -1)
        return KV_ERROR_SEND_FAILED;
    if (sent == KV_ERROR_SERVICE_NOT_READY)
        return sent;
    PrintRawReply(stdout, "Cashier login", reply);
    // The result is the register's status as recorded from the reply.
    return record_command_status(terminal, reply);
}

}  // extern "C"
