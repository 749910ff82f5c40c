// AES-256-CBC with the keys of the slots, the padding in front, IVs from integers, key-check values.
#include "cipher.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "key_store.h"

namespace kv {
namespace {

// The AES block size. Lengths are rounded up to it and the chaining IV is taken from the last
// block of this size.
constexpr std::size_t kAesBlock = 16;

// Deleter for the unique_ptr below, so the cipher context is freed on every return path of
// AesCbc256Crypt.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// A key copied out of its slot, wiped when it goes.
struct SlotKey {
    uint8_t bytes[kAesKeyLength] = {};
    bool valid = false;
    // valid is whatever CopySlotKey reports for the slot. The bytes are cleansed in the destructor
    // either way.
    explicit SlotKey(int slot) : valid(CopySlotKey(slot, bytes)) {}
    ~SlotKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
    // Copying is deleted so the key bytes live in one object and are cleansed exactly once.
    SlotKey(const SlotKey&) = delete;
    SlotKey& operator=(const SlotKey&) = delete;
};

// Plain data is wiped before its memory is given back.
void Wipe(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    // Clearing after the cleanse leaves the vector empty, so a caller that sees failure finds no
    // stale plaintext in it.
    bytes.clear();
}

bool CryptWithSlot(int mode, int slot, const uint8_t* data, std::size_t length, const uint8_t iv[kAesIvLength],
                   std::vector<uint8_t>& out)
{
    const SlotKey key(slot);
    if (!key.valid || !iv)
        return false;
    // AesCbc256Crypt advances its iv argument, so it works on this local copy and the caller's
    // const IV is never written.
    uint8_t chain[kAesIvLength];
    std::memcpy(chain, iv, sizeof chain);
    return AesCbc256Crypt(mode, data, length, key.bytes, chain, out);
}

int CopyOut(const std::vector<uint8_t>& result, uint8_t* out, std::size_t outCapacity, std::size_t* outLength)
{
    // Out of range or with no buffer for a non-empty result, out and outLength are left unchanged.
    // An empty result needs no buffer and reports length 0.
    if (result.size() > outCapacity || (!out && !result.empty()))
        return kGmp3Failed;
    if (!result.empty())
        std::memcpy(out, result.data(), result.size());
    if (outLength)
        *outLength = result.size();
    return kGmp3Ok;
}

int Encrypt(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[16], uint8_t* out,
            std::size_t outCapacity, std::size_t* outLength, int pad)
{
    std::vector<uint8_t> padded;
    if (pad) {
        if (Kv_CRYPTO_AddPadding(data, length, padded) != kGmp3Ok)
            return kGmp3Failed;
        // data now points into padded, which therefore has to stay alive until CryptWithSlot has
        // returned.
        data = padded.data();
        length = padded.size();
    }
    std::vector<uint8_t> cipher;
    const bool ok = CryptWithSlot(1, slot, data, length, iv, cipher);
    // The padded copy holds plaintext, so it is cleansed whether or not the encryption succeeded.
    Wipe(padded);
    return ok ? CopyOut(cipher, out, outCapacity, outLength) : kGmp3Failed;
}

int Decrypt(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[16], uint8_t* out,
            std::size_t outCapacity, std::size_t* outLength, int unpad)
{
    std::vector<uint8_t> plain;
    if (!CryptWithSlot(0, slot, data, length, iv, plain))
        return kGmp3Failed;
    int result = kGmp3Ok;
    if (unpad) {
        std::vector<uint8_t> unpadded;
        // The padding is checked on the decrypted block before anything is copied out, so a bad
        // padding never reaches out.
        if (Kv_CRYPTO_RemovePadding(plain.data(), plain.size(), unpadded) != kGmp3Ok) {
            std::printf("Clear padding error!\n");
            result = kGmp3Failed;
        } else {
            result = CopyOut(unpadded, out, outCapacity, outLength);
        }
        Wipe(unpadded);
    } else {
        result = CopyOut(plain, out, outCapacity, outLength);
    }
    Wipe(plain);
    return result;
}

}  // namespace

int Kv_CRYPTO_AddPadding(const uint8_t* data, std::size_t length, std::vector<uint8_t>& out)
{
    if (!data && length > 0)
        return kGmp3Failed;
    // For length 40, n = 32 - 8 = 24, giving 24 bytes of 0x18 and then the 40 data bytes, 64 in
    // all. A length of 32 gets a full 32-byte pad, and length 0 gives 32 bytes of 0x20.
    const std::size_t n = kPaddingBlock - length % kPaddingBlock;
    out.assign(n, static_cast<uint8_t>(n));
    if (length > 0)
        out.insert(out.end(), data, data + length);
    return kGmp3Ok;
}

int Kv_CRYPTO_RemovePadding(const uint8_t* data, std::size_t length, std::vector<uint8_t>& out)
{
    if (length == 0 || !data)
        return kGmp3Failed;
    const std::size_t n = data[0];
    // n must be less than length, so at least one data byte is left after the padding.
    if (n >= length)
        return kGmp3Failed;
    // Byte 0 is n by definition, so only bytes 1 to n-1 are compared. For 03 03 03 41, out is the
    // single byte 41.
    for (std::size_t i = 1; i < n; ++i)
        if (data[i] != n)
            return kGmp3Failed;
    // A first byte of 0 still drops that one byte, the same as a first byte of 1.
    const std::size_t drop = n < 1 ? 1 : n;
    out.assign(data + drop, data + length);
    return kGmp3Ok;
}

void MakeIvFromInt(int n, uint8_t iv[kAesIvLength])
{
    if (n < 0) {
        std::memset(iv, 0, kAesIvLength);
        return;
    }
    // For n = 5 the IV starts 05 01 07 03 09 05. The odd bytes are always their own index, and
    // only the even bytes carry n.
    for (int k = 0; k < static_cast<int>(kAesIvLength); ++k)
        iv[k] = static_cast<uint8_t>(k % 2 == 0 ? (k + n) % 256 : k);
}

bool AesCbc256Crypt(int mode, const uint8_t* data, std::size_t length, const uint8_t key[kAesKeyLength],
                    uint8_t iv[kAesIvLength], std::vector<uint8_t>& out)
{
    out.clear();
    const bool encrypt = mode == 1;
    // The cap keeps rounded within int for the cast passed to EVP_CipherUpdate.
    if (!key || !iv || (length > 0 && !data) || length > INT_MAX - kAesBlock)
        return false;
    if (!encrypt && length % kAesBlock != 0)
        return false;
    // For a length of 20, rounded is 32, so 12 zero bytes are enciphered after the data.
    const std::size_t rounded = (length + kAesBlock - 1) / kAesBlock * kAesBlock;
    // Empty input succeeds with an empty out and leaves iv unchanged.
    if (rounded == 0)
        return true;

    // A final partial block is enciphered as if filled with zeros.
    std::vector<uint8_t> input(data, data + length);
    input.resize(rounded, 0);

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    const int ready = encrypt ? EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), key, iv, nullptr)
                              : EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), key, iv, nullptr);
    out.assign(rounded, 0);
    int written = 0;
    int finalWritten = 0;
    // OpenSSL padding is turned off because the input is already whole blocks. Padding, when
    // wanted, is the front padding added by the callers. The final call must therefore add
    // nothing, and the total written must equal rounded.
    const bool ok = ready == 1 && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                    EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(rounded)) == 1 &&
                    EVP_CipherFinal_ex(ctx.get(), out.data() + written, &finalWritten) == 1 &&
                    static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten) == rounded;
    if (ok) {
        // The chain goes on from the last ciphertext block.
        const uint8_t* lastCipherBlock = (encrypt ? out.data() : input.data()) + rounded - kAesBlock;
        // iv is only advanced on success. After a failure it still holds the value the caller
        // passed in.
        std::memcpy(iv, lastCipherBlock, kAesIvLength);
    } else {
        // A failed run leaves out empty instead of holding partial output.
        Wipe(out);
    }
    // input is a copy of the data, which is plaintext when encrypting, so it is cleansed before it
    // is freed.
    Wipe(input);
    return ok;
}

bool AesEncryptWithIv(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[kAesIvLength],
                      std::vector<uint8_t>& out)
{
    return CryptWithSlot(1, slot, data, length, iv, out);
}

bool AesDecryptWithIv(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[kAesIvLength],
                      std::vector<uint8_t>& out)
{
    return CryptWithSlot(0, slot, data, length, iv, out);
}

// The IV is rebuilt from n on each call, so the same n always starts the chain at the same IV.
bool AesEncryptIvFromInt(int slot, const uint8_t* data, std::size_t length, int n, std::vector<uint8_t>& out)
{
    uint8_t iv[kAesIvLength];
    MakeIvFromInt(n, iv);
    return CryptWithSlot(1, slot, data, length, iv, out);
}

bool AesDecryptIvFromInt(int slot, const uint8_t* data, std::size_t length, int n, std::vector<uint8_t>& out)
{
    uint8_t iv[kAesIvLength];
    MakeIvFromInt(n, iv);
    return CryptWithSlot(0, slot, data, length, iv, out);
}

// Thin public entry point over Encrypt; all length, capacity and padding rules are Encrypt's.
int Kv_CRYPTO_EncryptAES_Generic(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[16],
                                 uint8_t* out, std::size_t outCapacity, std::size_t* outLength, int pad)
{
    return Encrypt(slot, data, length, iv, out, outCapacity, outLength, pad);
}

// Thin public entry point over Decrypt, which needs whole blocks and checks padding only when
// unpad is set.
int Kv_CRYPTO_DecryptAES_Generic(int slot, const uint8_t* data, std::size_t length, const uint8_t iv[16],
                                 uint8_t* out, std::size_t outCapacity, std::size_t* outLength, int unpad)
{
    return Decrypt(slot, data, length, iv, out, outCapacity, outLength, unpad);
}

bool TerminalKeyKcv(const uint8_t key[kAesKeyLength], int n, uint8_t kcv[3])
{
    // Sixteen zero bytes are exactly one AES block, so the ciphertext is 16 bytes and its first 3
    // become the KCV.
    static const uint8_t kZeros[16] = {};
    uint8_t iv[kAesIvLength];
    MakeIvFromInt(n, iv);
    std::vector<uint8_t> cipher;
    if (!AesCbc256Crypt(1, kZeros, sizeof kZeros, key, iv, cipher))
        return false;
    std::memcpy(kcv, cipher.data(), 3);
    return true;
}

}  // namespace kv
