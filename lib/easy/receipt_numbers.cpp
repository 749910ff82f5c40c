// Receipt ids and their numbers; the version texts of the register and of
// the library's layers.
#include "receipt_numbers.h"

#include <cstring>
#include <mutex>

#include "command_runner.h"
#include "common.h"
#include "easy_context.h"

namespace kv::easy {
namespace {

// The receipt number takes the low 12 bits (0-4095), and the Z number takes the bits above them.
constexpr int kNumberBits = 12;
constexpr int32_t kNumberMask = 0xFFF;

constexpr CommandShape kVersionShape{.label = "KV_get_okc_software_version", .type = CommandType::ReadVersion};

// Under the mutex: the terminal is configured.
bool Configured(easy_context& context, const char* terminal)
{
    // The caller must hold the mutex, because FindDevice reads the shared device list.
    return context.FindDevice(TerminalKey(terminal)) != nullptr;
}

// KV_get_zno and KV_get_receiptno: the part of the id that `part` takes.
int SplitReceiptId(const char* terminal, int receiptId, int* out, int (*part)(int32_t))
{
    // The checks run in a fixed order: an unknown terminal is reported before a null out pointer,
    // and a null out pointer before a negative id.
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    if (!Configured(context, terminal))
        return KV_ERROR_TERMINAL_NOT_FOUND;
    if (out == nullptr)
        return KV_ERROR_GENERIC;
    // Ids built from numbers up to 4095 are never negative, so a negative id cannot be one of
    // them.
    if (receiptId < 0)
        return KV_ERROR_INVALID_RECEIPT_ID;
    *out = part(receiptId);
    return 0;
}

}  // namespace

int receipt_id_from_numbers(const char* terminal, int32_t receiptNo, int32_t zNo, int32_t& id)
{
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    if (!Configured(context, terminal))
        return KV_ERROR_TERMINAL_NOT_FOUND;
    // The range check keeps the shift from overflowing. The largest id is 4095 | 4095 << 12 =
    // 16777215, which fits in 24 bits.
    if (receiptNo < 0 || receiptNo > kLargestReceiptNumber || zNo < 0 || zNo > kLargestReceiptNumber)
        return KV_INVALID_SALE_RECEIPT_NO_OR_ZNO;
    // For example, receipt 5 of Z period 3 gives 5 | 3 << 12 = 12293.
    id = receiptNo | (zNo << kNumberBits);
    return 0;
}

}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_get_zno(const char* terminal, int receipt_id, int* z_no)
{
    return SplitReceiptId(terminal, receipt_id, z_no, [](int32_t id) { return receipt_zno_from_id(id); });
}

KV_EXPORT int KV_get_receiptno(const char* terminal, int receipt_id, int* receipt_no)
{
    // For example, 12293 & 0xFFF gives back receipt number 5.
    return SplitReceiptId(terminal, receipt_id, receipt_no, [](int32_t id) { return id & kNumberMask; });
}

KV_EXPORT int KV_get_okc_software_version(const char* terminal, char** version)
{
    return Guarded([&]() -> int {
        if (KV_is_device_paired(terminal) == 0)
            return KV_ERROR_DEVICE_NOT_PAIRED;
        if (version == nullptr)
            return KV_ERROR_GENERIC;
        *version = nullptr;
        ReplyText reply(kVersionShape.replySize);
        if (const std::optional<int> early = Send(kVersionShape, terminal, nullptr, reply))
            return *early;
        if (reply.empty())
            return KV_ERROR_GENERIC;
        // The extra zeroed byte keeps the text terminated, since the parser writes at most
        // kVersionSize bytes.
        char text[kVersionSize + 1] = {};
        if (parse_command_response(terminal, reply.c_str(), kVersionShape.type, -1, text, kVersionSize, nullptr) != 0)
            std::memset(text, 0, sizeof text);
        easy_context& context = Context();
        {
            const std::lock_guard<kv::FairMutex> lock(context.mutex);
            // The copy is made under the mutex because handedOut is shared. Each call overwrites
            // the same buffer the caller's earlier pointer points to.
            std::memcpy(context.handedOut.registerVersion, text, sizeof context.handedOut.registerVersion);
        }
        *version = context.handedOut.registerVersion;
        // The result comes from the reply's status, not from the parse.
        return record_command_status(terminal, reply.c_str());
    });
}

KV_EXPORT int KV_get_libAppExternal_version(char** version)
{
    // These version texts are held by the library, so no command is sent and no pairing check is
    // made.
    if (version == nullptr)
        return KV_ERROR_GENERIC;
    *version = Context().handedOut.externalVersion;
    return 0;
}

KV_EXPORT int KV_get_libAppExternalEasy_version(char** version)
{
    if (version == nullptr)
        return KV_ERROR_GENERIC;
    *version = Context().handedOut.easyVersion;
    return 0;
}

}  // extern "C"
