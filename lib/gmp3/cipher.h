// AES-256-CBC of command data and answers, with the padding placed in front
// of the data, and the key-check values.
//
// Padded data: n bytes of value n, then the data, n = 32 - length % 32 (1 to
// 32), so the padded length is a multiple of 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gmp3_result.h"

namespace kv {

constexpr std::size_t kAesKeyLength = 32;
constexpr std::size_t kAesIvLength = 16;
constexpr std::size_t kPaddingBlock = 32;

// 0; out holds the padded data. 1 only for missing data of non-zero length.
int Kv_CRYPTO_AddPadding(const uint8_t* data, std::size_t length, std::vector<uint8_t>& out);

// 0 with the data after the padding (one byte dropped when the first byte is
// 0 or 1); 1 when the padding is not valid or no data byte follows it.
int Kv_CRYPTO_RemovePadding(const uint8_t* data, std::size_t length, std::vector<uint8_t>& out);

// The IV of number n: byte k is k, and for n >= 0 each even byte k is (k + n) mod 256
// instead; a negative n gives 16 zero bytes.
void MakeIvFromInt(int n, uint8_t iv[kAesIvLength]);

// AES-256-CBC over length bytes (mode 1 encrypt, 0 decrypt); iv is advanced by
// the chaining. Encryption fills a final partial block with zeros; decryption
// needs whole blocks. false when the cipher fails.
bool AesCbc256Crypt(int mode, const uint8_t* data, std::size_t length, const uint8_t key[kAesKeyLength],
                    uint8_t iv[kAesIvLength], std::vector<uint8_t>& out);

// The same with the key of a slot (5 to 9) and a copy of the caller's IV.
bool AesEncryptWithIv(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[kAesIvLength],
                      std::vector<uint8_t>& out);
bool AesDecryptWithIv(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[kAesIvLength],
                      std::vector<uint8_t>& out);
bool AesEncryptIvFromInt(int slot, const uint8_t* data, std::size_t length, int n, std::vector<uint8_t>& out);
bool AesDecryptIvFromInt(int slot, const uint8_t* data, std::size_t length, int n, std::vector<uint8_t>& out);

// Encrypts with the key of the slot and a copy of the IV (the caller's IV never
// changes), padding first when pad is non-zero. The output length is the
// padded length, or the length rounded up to 16 without padding.
// 0 success; 1 when the slot holds no key, the output does not fit in
// outCapacity, or the cipher fails (nothing usable is in out then).
int Kv_CRYPTO_EncryptAES_Generic(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[16],
                                 uint8_t* out, std::size_t outCapacity, std::size_t* outLength, int pad);

// Decrypts whole 16-byte blocks with the key of the slot and a copy of the IV;
// with unpad the padding is checked and removed ("Clear padding error!" and 1
// when it is not valid, out untouched). 1 also for a length that is not a
// multiple of 16, an output that does not fit, or a cipher failure.
int Kv_CRYPTO_DecryptAES_Generic(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[16],
                                 uint8_t* out, std::size_t outCapacity, std::size_t* outLength, int unpad);

// Terminal-key KCV: the first 3 bytes of the encryption of 16 zero bytes under
// the key with the IV MakeIvFromInt(n). false when the cipher fails.
bool TerminalKeyKcv(const uint8_t key[kAesKeyLength], int n, uint8_t kcv[3]);

}  // namespace kv
