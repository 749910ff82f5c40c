// UNCALLED: what the codec defines but nothing running calls. These complete
// the codec's facilities as the system describes them; neither the library
// nor the virtual register reaches them (tests/gmp3/uncalled_test.cpp holds
// them to their behaviour).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include <openssl/types.h>

namespace kv {

// Dates and times: the second copy of MkTimeUtc and its wrapper; HHMM plus
// minutes, hours not wrapped (2350 + 20 gives 2410).
time_t MkTimeUtc2(const struct tm& tm);
time_t TmToUtcTime(const struct tm& tm);
int32_t AddMinutesToHhmm(int32_t hhmm, int32_t minutes);

// Checksum16 of len bytes.
uint32_t Checksum16Buffer(const void* p, std::size_t len);

std::string IntToString(int32_t n);

// File access: CheckAccessMode again; existence of dir and name joined
// without a separator (at most 255 characters). 0 possible, -1 not.
int CheckAccessMode2(const char* path, int mode);
int CheckDirFileAccess(const char* dir, const char* name);

// XOR of the n bytes after the two LEN bytes (bounded by the message); 0 for n <= 0.
uint8_t Gmp3_ComputeXor(std::span<const uint8_t> message, int n);
// Prints the 2 + LEN bytes (XOR byte excluded) as "%02X ", a new line before
// every 0xDF and before every FF 8E pair.
void Gmp3_DumpMessage(std::span<const uint8_t> message);

// As the generic AES pair with the IV MakeIvFromInt(n); the encrypt variant never pads.
int Kv_CRYPTO_EncryptAES(int slot, const uint8_t* data, std::size_t length, int n, uint8_t* out,
                         std::size_t outCapacity, std::size_t* outLength);
int Kv_CRYPTO_DecryptAES(int slot, const uint8_t* data, std::size_t length, int n, uint8_t* out,
                         std::size_t outCapacity, std::size_t* outLength, int unpad);

// SHA-256 into 32 output bytes; nothing is reported.
void Kv_CRYPTO_SHA256(const uint8_t* data, std::size_t length, uint8_t out[32]);

// Asn1TimeToTime through MkTimeUtc2.
time_t Asn1TimeToTime2(const ASN1_TIME* time);

// Key store stubs: 0, and 1 for RsaStub; nothing else.
int Kv_CRYPTO_Stub1();
int Kv_CRYPTO_Stub2();
int Kv_CRYPTO_Stub3();
int Kv_CRYPTO_Stub4();
int Kv_CRYPTO_Stub5();
int RsaStub();

}  // namespace kv
