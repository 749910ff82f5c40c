// UNCALLED: what the codec defines but nothing running calls (see gmp3_uncalled.h).
#include "gmp3_uncalled.h"

#include <algorithm>
#include <cstdio>

#include "certificate.h"
#include "checksum.h"
#include "cipher.h"
#include "datetime.h"
#include "digest.h"
#include "file_access.h"
#include "message_writer.h"

namespace kv {

// Forwards to MkTimeUtc unchanged; TmToUtcTime adds one more forwarding layer over it.
time_t MkTimeUtc2(const struct tm& tm)
{
    return MkTimeUtc(tm);
}

time_t TmToUtcTime(const struct tm& tm)
{
    return MkTimeUtc2(tm);
}

int32_t AddMinutesToHhmm(int32_t hhmm, int32_t minutes)
{
    // Wide arithmetic: extreme arguments wrap in the result instead of
    // overflowing a signed sum.
    const int64_t s = int64_t{hhmm} % 100 + minutes;
    // Below 60 the minutes just replace the last two digits: 1230 + 15 gives s = 45 and 1245.
    // Otherwise whole hours carry into the hour part without wrapping at 24: 2350 + 20 gives s =
    // 70, so (23 + 1) * 100 + 10 = 2410.
    const int64_t result = s < 60 ? int64_t{hhmm} / 100 * 100 + s : (int64_t{hhmm} / 100 + s / 60) * 100 + s % 60;
    return static_cast<int32_t>(result);
}

uint32_t Checksum16Buffer(const void* p, std::size_t len)
{
    const auto* bytes = static_cast<const uint8_t*>(p);
    return Checksum16(bytes, bytes + len);
}

std::string IntToString(int32_t n)
{
    return std::to_string(n);
}

int CheckAccessMode2(const char* path, int mode)
{
    return CheckAccessMode(path, mode);
}

int CheckDirFileAccess(const char* dir, const char* name)
{
    // snprintf cuts the joined path to 255 characters plus terminator. A null dir or name counts
    // as empty, and no separator is added, so "logs" and "a.txt" give "logsa.txt".
    char joined[256];
    std::snprintf(joined, sizeof joined, "%s%s", dir ? dir : "", name ? name : "");
    return CheckFileAccess(joined);
}

uint8_t Gmp3_ComputeXor(std::span<const uint8_t> message, int n)
{
    // Bytes 0 and 1 are the LEN field, so a message of two bytes or fewer has nothing to XOR.
    if (n <= 0 || message.size() <= 2)
        return 0;
    // The count is capped at what follows the LEN bytes: a 10-byte message with n = 20 XORs 8
    // bytes.
    const std::size_t count = std::min(static_cast<std::size_t>(n), message.size() - 2);
    return XorBytes(&message[2], count);
}

void Gmp3_DumpMessage(std::span<const uint8_t> message)
{
    // Stops at the message's own length even if more bytes were passed, and at the span's end if
    // LEN claims more than was received.
    const std::size_t end = std::min(message.size(), 2 + Gmp3_MessageLen(message));
    for (std::size_t i = 0; i < end; ++i) {
        // The i + 1 < end check keeps the lookahead inside the printed range; the new line comes
        // before the FF of the pair.
        const bool answerGroup = message[i] == 0xFF && i + 1 < end && message[i + 1] == 0x8E;
        if (message[i] == 0xDF || answerGroup)
            std::printf("\n");
        std::printf("%02X ", message[i]);
    }
    std::printf("\n");
}

int Kv_CRYPTO_EncryptAES(int slot, const uint8_t* data, std::size_t length, int n, uint8_t* out,
                         std::size_t outCapacity, std::size_t* outLength)
{
    uint8_t iv[kAesIvLength];
    MakeIvFromInt(n, iv);
    return Kv_CRYPTO_EncryptAES_Generic(slot, data, length, iv, out, outCapacity, outLength, 0);
}

int Kv_CRYPTO_DecryptAES(int slot, const uint8_t* data, std::size_t length, int n, uint8_t* out,
                         std::size_t outCapacity, std::size_t* outLength, int unpad)
{
    uint8_t iv[kAesIvLength];
    MakeIvFromInt(n, iv);
    return Kv_CRYPTO_DecryptAES_Generic(slot, data, length, iv, out, outCapacity, outLength, unpad);
}

void Kv_CRYPTO_SHA256(const uint8_t* data, std::size_t length, uint8_t out[32])
{
    Sha256(data, length, out);
}

time_t Asn1TimeToTime2(const ASN1_TIME* time)
{
    // MkTimeUtc2 is MkTimeUtc: the same reading of the time.
    return Asn1TimeToTime(time);
}

int Kv_CRYPTO_Stub1() { return kGmp3Ok; }
int Kv_CRYPTO_Stub2() { return kGmp3Ok; }
int Kv_CRYPTO_Stub3() { return kGmp3Ok; }
int Kv_CRYPTO_Stub4() { return kGmp3Ok; }
int Kv_CRYPTO_Stub5() { return kGmp3Ok; }
int RsaStub() { return kGmp3Failed; }

}  // namespace kv
