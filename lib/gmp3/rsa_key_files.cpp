// RSA through OpenSSL with PEM keys from files, texts or the paths of the key slots.
#include "rsa_key_files.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "key_store.h"

namespace kv {
namespace {

// A library never asks for a passphrase on the terminal: encrypted keys are refused.
int NoPassphrase(char*, int, int, void*)
{
    // A negative length makes the PEM read fail for encrypted keys, so only unencrypted keys load.
    return -1;
}

EvpPkeyPtr ReadKey(BIO* bio, int isPublic)
{
    // Public operations read a public-key PEM through PEM_read_bio_PUBKEY; private ones read a
    // private-key PEM.
    EvpPkeyPtr key(isPublic ? PEM_read_bio_PUBKEY(bio, nullptr, NoPassphrase, nullptr)
                            : PEM_read_bio_PrivateKey(bio, nullptr, NoPassphrase, nullptr));
    // A key of any other algorithm is dropped, so callers get either an RSA key or none.
    if (key && !EVP_PKEY_is_a(key.get(), "RSA"))
        key.reset();
    return key;
}

bool IsPublicOperation(RsaOperation operation)
{
    // The operation decides which key the file must hold: public for PublicEncrypt and
    // PublicDecrypt, private for the other two.
    return operation == RsaOperation::PublicEncrypt || operation == RsaOperation::PublicDecrypt;
}

int WithKeyFile(RsaOperation operation, const uint8_t* data, std::size_t length, const char* path,
                std::vector<uint8_t>& out)
{
    EvpPkeyPtr key = LoadRsaKeyFromFile(path, IsPublicOperation(operation) ? 1 : 0);
    if (!key)
        return kKeyFileFailed;
    // Padding is always PKCS#1 v1.5, and an empty result counts as a failure just like an OpenSSL
    // error.
    return RsaApply(key.get(), operation, RSA_PKCS1_PADDING, data, length, out) && !out.empty() ? kKeyFileDone : kKeyFileFailed;
}

int CopyOut(const std::vector<uint8_t>& result, uint8_t* out, std::size_t outCapacity, std::size_t* outLength)
{
    // Nothing is copied when the result does not fit or no buffer is given; outLength is optional.
    if (result.size() > outCapacity || !out)
        return kGmp3Failed;
    std::memcpy(out, result.data(), result.size());
    if (outLength)
        *outLength = result.size();
    return kGmp3Ok;
}

}  // namespace

bool RsaApply(EVP_PKEY* key, RsaOperation operation, int padding, const uint8_t* data, std::size_t length,
              std::vector<uint8_t>& out)
{
    out.clear();
    // A null data pointer is replaced by the address of one zero byte, so OpenSSL receives a valid
    // pointer even when length is 0.
    static const uint8_t kNothing = 0;
    if (!key)
        return false;
    if (!data)
        data = &kNothing;
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx)
        return false;
    int ready = 0;
    switch (operation) {
    case RsaOperation::PublicEncrypt: ready = EVP_PKEY_encrypt_init(ctx.get()); break;
    case RsaOperation::PrivateDecrypt: ready = EVP_PKEY_decrypt_init(ctx.get()); break;
    // PrivateEncrypt is a PKCS#1 signing operation over the given bytes, and PublicDecrypt
    // recovers them with verify_recover.
    case RsaOperation::PrivateEncrypt: ready = EVP_PKEY_sign_init(ctx.get()); break;
    case RsaOperation::PublicDecrypt: ready = EVP_PKEY_verify_recover_init(ctx.get()); break;
    }
    if (ready != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1)
        return false;

    const auto run = [&](uint8_t* to, std::size_t* toLength) {
        switch (operation) {
        case RsaOperation::PublicEncrypt: return EVP_PKEY_encrypt(ctx.get(), to, toLength, data, length);
        case RsaOperation::PrivateDecrypt: return EVP_PKEY_decrypt(ctx.get(), to, toLength, data, length);
        case RsaOperation::PrivateEncrypt: return EVP_PKEY_sign(ctx.get(), to, toLength, data, length);
        case RsaOperation::PublicDecrypt: return EVP_PKEY_verify_recover(ctx.get(), to, toLength, data, length);
        }
        return 0;
    };
    std::size_t size = 0;
    // The first call, with a null buffer, only asks for the maximum output size, for example 256
    // for a 2048-bit key.
    if (run(nullptr, &size) != 1 || size == 0)
        return false;
    out.assign(size, 0);
    // The second call sets size to the real length, which can be smaller after decryption. A
    // failure wipes the partly written buffer.
    if (run(out.data(), &size) != 1 || size > out.size()) {
        OPENSSL_cleanse(out.data(), out.size());
        out.clear();
        return false;
    }
    // If 256 bytes were reserved and 32 decrypted, out is trimmed to 32.
    out.resize(size);
    return true;
}

EvpPkeyPtr LoadRsaKeyFromFile(const char* path, int isPublic)
{
    // A null path skips opening and is reported like a file that cannot be opened.
    BioPtr bio(path ? BIO_new_file(path, "r") : nullptr);
    if (!bio) {
        std::printf("Unable to open file %s \n", path ? path : "");
        return nullptr;
    }
    return ReadKey(bio.get(), isPublic);
}

EvpPkeyPtr LoadRsaKeyFromPem(std::string_view pem, int isPublic)
{
    // BIO_new_mem_buf takes an int length, so texts longer than INT_MAX are refused rather than
    // cut short.
    if (pem.empty() || pem.size() > INT_MAX)
        return nullptr;
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return bio ? ReadKey(bio.get(), isPublic) : nullptr;
}

int RsaPublicEncryptWithKeyFile(const uint8_t* data, std::size_t length, const char* path, std::vector<uint8_t>& out)
{
    return WithKeyFile(RsaOperation::PublicEncrypt, data, length, path, out);
}

int RsaPrivateDecryptWithKeyFile(const uint8_t* data, std::size_t length, const char* path, std::vector<uint8_t>& out)
{
    return WithKeyFile(RsaOperation::PrivateDecrypt, data, length, path, out);
}

int RsaPrivateEncryptWithKeyFile(const uint8_t* data, std::size_t length, const char* path, std::vector<uint8_t>& out)
{
    return WithKeyFile(RsaOperation::PrivateEncrypt, data, length, path, out);
}

int RsaPublicDecryptWithKeyFile(const uint8_t* data, std::size_t length, const char* path, std::vector<uint8_t>& out)
{
    return WithKeyFile(RsaOperation::PublicDecrypt, data, length, path, out);
}

int RsaEncryptByKeyType(int slot, const uint8_t* data, std::size_t length, std::vector<uint8_t>& out)
{
    if (slot < 0 || slot > 4)
        return kGmp3Failed;
    // A slot without a path gives an empty string, and opening that file then fails.
    const std::string path = KeyFilePath(slot);
    // Slots 0 and 4 sign with their file's private key; slots 1 to 3 encrypt with the public key.
    const RsaOperation operation =
        slot == 0 || slot == 4 ? RsaOperation::PrivateEncrypt : RsaOperation::PublicEncrypt;
    return WithKeyFile(operation, data, length, path.c_str(), out) == kKeyFileDone ? kGmp3Ok : kGmp3Failed;
}

int RsaDecryptByKeyType(int slot, const uint8_t* data, std::size_t length, std::vector<uint8_t>& out)
{
    if (slot < 0 || slot > 4)
        return kGmp3Failed;
    const std::string path = KeyFilePath(slot);
    // Only slot 0 decrypts with a private key; slots 1 to 4 recover the data with a public key.
    const RsaOperation operation = slot == 0 ? RsaOperation::PrivateDecrypt : RsaOperation::PublicDecrypt;
    return WithKeyFile(operation, data, length, path.c_str(), out) == kKeyFileDone ? kGmp3Ok : kGmp3Failed;
}

int Kv_CRYPTO_RSA_Encrypt(int slot, const uint8_t* data, std::size_t length, uint8_t* out, std::size_t outCapacity,
                          std::size_t* outLength)
{
    std::vector<uint8_t> result;
    if (RsaEncryptByKeyType(slot, data, length, result) != kGmp3Ok)
        return kGmp3Failed;
    return CopyOut(result, out, outCapacity, outLength);
}

int Kv_CRYPTO_RSA_Decrypt(int slot, const uint8_t* data, std::size_t length, uint8_t* out, std::size_t outCapacity,
                          std::size_t* outLength)
{
    std::vector<uint8_t> result;
    // The intermediate result is wiped on success and on failure, since it may hold decrypted
    // data.
    const int status = RsaDecryptByKeyType(slot, data, length, result) != kGmp3Ok
                           ? kGmp3Failed
                           : CopyOut(result, out, outCapacity, outLength);
    if (!result.empty())
        OPENSSL_cleanse(result.data(), result.size());
    return status;
}

int RsaEncryptBuiltinKey(std::vector<uint8_t>& out)
{
    uint8_t key[kSlotKeyLength];
    // Slot 5 is always a key slot, so the copy succeeds. The 32 digits are then encrypted with the
    // public key whose path is in slot 1.
    CopySlotKey(kBuiltinKeySlot, key);
    const int result = RsaEncryptByKeyType(1, key, sizeof key, out);
    // The local copy is wiped whether or not the encryption succeeded.
    OPENSSL_cleanse(key, sizeof key);
    return result;
}

}  // namespace kv
