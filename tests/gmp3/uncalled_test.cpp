// The codec's facilities that nothing running calls (gmp3_uncalled.h): each
// against the live function it stands beside, or its fixed result.
#include "gmp3_uncalled.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "call_cases.h"
#include "checksum.h"
#include "cipher.h"
#include "datetime.h"
#include "digest.h"
#include "file_access.h"
#include "key_store.h"

namespace {

// Sums the five key-store stubs, so that one case covers them all.
int Stubs()
{
    return kv::Kv_CRYPTO_Stub1() + kv::Kv_CRYPTO_Stub2() + kv::Kv_CRYPTO_Stub3() + kv::Kv_CRYPTO_Stub4() +
           kv::Kv_CRYPTO_Stub5();
}

// Fixed results, and 1 where a facility must give what the live function
// beside it gives.
constexpr kvtest::CallCase<int> kUncalledCases[] = {
    {"KeyStoreStubs", Stubs, 0},
    {"RsaStub", kv::RsaStub, 1},
    {"TmToUtcTimeIsMkTimeUtc",
     [] {
         // tm_year counts years since 1900, and tm_mon stays 0. The three conversions must agree
         // on the same fields.
         std::tm fields{};
         fields.tm_year = 130, fields.tm_mday = 1, fields.tm_hour = 13;
         return int{kv::TmToUtcTime(fields) == kv::MkTimeUtc(fields) && kv::MkTimeUtc2(fields) == kv::MkTimeUtc(fields)};
     },
     1},
    {"AddMinutesToHhmmCarriesIntoTheHour", [] { return kv::AddMinutesToHhmm(959, 2); }, 1001},
    {"Checksum16BufferIsChecksum16",
     [] {
         // The eleven characters, without the terminator, are passed to both checksum forms over
         // the same range.
         const char text[] = "QR000000000";
         return int{kv::Checksum16Buffer(text, 11) == kv::Checksum16(text, text + 11)};
     },
     1},
    {"IntToString", [] { return int{kv::IntToString(-7) == "-7"}; }, 1},
    {"CheckAccessMode2IsCheckAccessMode",
     [] { return int{kv::CheckAccessMode2("/", F_OK) == kv::CheckAccessMode("/", F_OK)}; }, 1},
    {"CheckDirFileAccessJoinsWithoutSeparator", [] { return kv::CheckDirFileAccess("/", "tmp"); }, 0},
    {"Gmp3_ComputeXorSkipsLen",
     [] {
         // With length 2, the XOR covers the two bytes after the 00 02 prefix: 0x0F ^ 0xF0 = 0xFF.
         const uint8_t message[] = {0x00, 0x02, 0x0F, 0xF0};
         return int{kv::Gmp3_ComputeXor(message, 2)};
     },
     0xFF},
    {"Kv_CRYPTO_SHA256IsSha256",
     [] {
         const uint8_t abc[] = {'a', 'b', 'c'};
         uint8_t mine[32] = {}, live[32] = {};
         kv::Kv_CRYPTO_SHA256(abc, 3, mine);
         return int{kv::Sha256(abc, 3, live) && std::memcmp(mine, live, 32) == 0};
     },
     1},
    {"Kv_CRYPTO_EncryptAESIsTheGenericWithTheIvOfN",
     [] {
         // This writes key slot 8 in the shared key store. The fixed-IV form with n = 3 must match
         // the generic form given the IV that MakeIvFromInt builds from 3, with last argument 0.
         uint8_t key[32] = {0x01}, iv[16], plain[16] = {0x42}, mine[32], live[32];
         std::size_t mineLength = 0, liveLength = 0;
         kv::MakeIvFromInt(3, iv);
         kv::Kv_CRYPTO_SetKey(8, key);
         return int{kv::Kv_CRYPTO_EncryptAES(8, plain, 16, 3, mine, sizeof mine, &mineLength) == 0 &&
                    kv::Kv_CRYPTO_EncryptAES_Generic(8, plain, 16, iv, live, sizeof live, &liveLength, 0) == 0 &&
                    mineLength == liveLength && std::memcmp(mine, live, liveLength) == 0};
     },
     1},
};

class Uncalled : public kvtest::CallCases<int> {};
KV_CALL_CASES(Codec, Uncalled, kUncalledCases);

}  // namespace
