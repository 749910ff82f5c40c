// RSA with keys read from PEM files or texts, PKCS #1 v1.5 padding. Offered
// by the key store; no running path uses the file forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gmp3_result.h"
#include "openssl_ptr.h"

namespace kv {

enum class RsaOperation { PublicEncrypt, PrivateDecrypt, PrivateEncrypt, PublicDecrypt };

// The raw operation with the given padding (RSA_PKCS1_PADDING, RSA_NO_PADDING);
// out holds exactly the bytes the operation produced. false on any failure.
bool RsaApply(EVP_PKEY* key, RsaOperation operation, int padding, const uint8_t* data, std::size_t length,
              std::vector<uint8_t>& out);

// A "PUBLIC KEY" (isPublic non-zero) or an RSA private key; none when the file
// cannot be opened ("Unable to open file %s \n"), holds no such key, or the key
// is not RSA.
EvpPkeyPtr LoadRsaKeyFromFile(const char* path, int isPublic);
// The same from a text in memory (bounded by the view), printing nothing.
EvpPkeyPtr LoadRsaKeyFromPem(std::string_view pem, int isPublic);

// PKCS #1 v1.5 with the key of the file: kKeyFileDone with the output, or
// kKeyFileFailed.
int RsaPublicEncryptWithKeyFile(const uint8_t* data, std::size_t length, const char* path, std::vector<uint8_t>& out);
int RsaPrivateDecryptWithKeyFile(const uint8_t* data, std::size_t length, const char* path, std::vector<uint8_t>& out);
int RsaPrivateEncryptWithKeyFile(const uint8_t* data, std::size_t length, const char* path, std::vector<uint8_t>& out);
int RsaPublicDecryptWithKeyFile(const uint8_t* data, std::size_t length, const char* path, std::vector<uint8_t>& out);

// With the file of a path slot: encryption uses the private key for slots 0
// and 4 and the public key for 1-3; decryption the private key for slot 0 and
// the public key for the others. 0, or 1.
int RsaEncryptByKeyType(int slot, const uint8_t* data, std::size_t length, std::vector<uint8_t>& out);
int RsaDecryptByKeyType(int slot, const uint8_t* data, std::size_t length, std::vector<uint8_t>& out);

// As the by-type functions, into the caller's buffer: 0 with the length, or 1
// (nothing copied) when the operation fails or the result exceeds outCapacity.
int Kv_CRYPTO_RSA_Encrypt(int slot, const uint8_t* data, std::size_t length, uint8_t* out, std::size_t outCapacity,
                          std::size_t* outLength);
int Kv_CRYPTO_RSA_Decrypt(int slot, const uint8_t* data, std::size_t length, uint8_t* out, std::size_t outCapacity,
                          std::size_t* outLength);

// The 32 characters of the built-in key encrypted with slot 1's public key: 0, or 1.
int RsaEncryptBuiltinKey(std::vector<uint8_t>& out);

}  // namespace kv
