// The register's half of the handshakes, for tests that play the register
// themselves: a certificate from the TEST authority, a Diffie-Hellman key pair
// whose public value it signs with the certificate's key, and its replies as
// messages (LEN field through XOR byte).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "handshake.h"
#include "key_agreement.h"
#include "message_writer.h"
#include "session_keys.h"
#include "test_authority.h"

namespace kvtest {

// AES-256-CBC of 32 bytes 0xFF under the session's Key_ENC and IV, computed
// here independently of the daemon's cipher.
inline std::array<uint8_t, 32> ExpectedKcv(const kv::SessionKeys& s)
{
    // Padding is turned off below because 32 bytes are exactly two AES blocks. EncryptUpdate then
    // fills all of out, and EncryptFinal_ex adds nothing (m stays 0). With padding on, a third
    // block would be written past the 32-byte array.
    std::array<uint8_t, 32> out{};
    uint8_t plain[32];
    std::memset(plain, 0xFF, sizeof plain);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, s.Key_ENC, s.IV);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, plain, sizeof plain);
    EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// A session record with every byte set to fill.
inline kv::SessionKeys FilledSession(uint8_t fill)
{
    // The memset covers the whole object, padding bytes included, so SameSession's raw byte
    // comparison sees every byte of the record as fill.
    kv::SessionKeys s;
    std::memset(&s, fill, sizeof s);
    return s;
}

inline bool SameSession(const kv::SessionKeys& a, const kv::SessionKeys& b)
{
    // Compares every byte of the two records, padding included, rather than field by field.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Parses one message and returns its record when it holds the asked type. A parse error or a
// record of any other type throws. The parsed kind is not looked at.
template <class Record>
Record Parsed(const std::vector<uint8_t>& message)
{
    kv::HandshakeRecord record;
    int kind = -1;
    if (kv::Gmp3_ParseMessage(message, record, kind) != 0 || !std::holds_alternative<Record>(record))
        throw std::runtime_error("not the expected handshake message");
    return std::get<Record>(record);
}

class HandshakePeer {
public:
    enum class Certificate { Valid, Foreign };

    // The certificate is valid from a day before now until a year after, and is signed with the
    // one shared DeviceKey.
    explicit HandshakePeer(std::string terminal, Certificate kind = Certificate::Valid) : terminal_(std::move(terminal))
    {
        namespace ta = kv::test_authority;
        const time_t now = std::time(nullptr);
        const ta::DeviceCertificateRequest request{terminal_, now - 86400, now + 365 * 86400, DeviceKey()};
        issued_ = kind == Certificate::Valid ? ta::IssueDeviceCertificate(request)
                                             : ta::IssueForeignDeviceCertificate(request);
        // The raw RSA operation needs a value below the modulus.
        BIGNUM* modulus = nullptr;
        EVP_PKEY_get_bn_param(DeviceKey(), OSSL_PKEY_PARAM_RSA_N, &modulus);
        // The pair is made again until its 256-byte public value, read as a number, is below the
        // RSA modulus, because RawPrivate applies the raw private-key operation to that value.
        do {
            dh_ = kv::Kv_CRYPTO_DH_GenerateKey();
            kv::WriteDhPublicValue(dh_, publicValue_.data());
        } while (BelowModulus(modulus) == false);
        BN_free(modulus);
        signature_ = RawPrivate(publicValue_);
        // The device nonce is the 16 letters 'a' through 'p'.
        for (std::size_t i = 0; i < deviceNonce_.size(); ++i)
            deviceNonce_[i] = static_cast<uint8_t>('a' + i);
    }

    const std::string& certificatePem() const { return issued_.certificatePem; }
    const std::array<uint8_t, 16>& deviceNonce() const { return deviceNonce_; }

    std::vector<uint8_t> InitReply(int errorCode = 0) const
    {
        kv::InitResponse r{};
        Head(r.head);
        std::memcpy(r.versionText, "PEER 1.0", 8);
        std::memcpy(r.deviceNonce, deviceNonce_.data(), 16);
        // The PEM text is copied only up to the size of the certificate field, so a longer text is
        // cut off there.
        std::memcpy(r.certificate, issued_.certificatePem.data(),
                    std::min(issued_.certificatePem.size(), sizeof r.certificate));
        std::memset(r.deviceField1, '1', sizeof r.deviceField1);
        std::memset(r.deviceField2, '2', sizeof r.deviceField2);
        std::memset(r.deviceField3, '3', sizeof r.deviceField3);
        r.errorCode = errorCode;
        r.oneByte = 1;
        return Build(r, &kv::Gmp3_BuildInitResponse);
    }

    std::vector<uint8_t> KeyReply(int errorCode = 0, bool badSignature = false) const
    {
        kv::KeyResponse r{};
        Head(r.head);
        std::memcpy(r.devicePublic, publicValue_.data(), 256);
        std::memcpy(r.signature, signature_.data(), 256);
        // Flipping one bit of byte 100 keeps the length but makes the signature no longer match
        // the public value.
        if (badSignature)
            r.signature[100] ^= 0x01;
        r.errorCode = errorCode;
        r.oneByte = 1;
        return Build(r, &kv::Gmp3_BuildKeyResponse);
    }

    std::vector<uint8_t> CloseReply(int errorCode = 0, int closeValue = 7) const
    {
        kv::CloseResponse r{};
        Head(r.head);
        r.errorCode = errorCode;
        r.closeValue = closeValue;
        r.oneByte = 1;
        return Build(r, &kv::Gmp3_BuildCloseResponse);
    }

    std::vector<uint8_t> EchoReply(const std::array<uint8_t, 32>& kcv, int errorCode = 0) const
    {
        kv::EchoResponse r{};
        Head(r.head);
        r.errorCode = errorCode;
        std::memcpy(r.versionText, "PEER 1.0", 8);
        std::memcpy(r.kcv, kcv.data(), 32);
        return Build(r, &kv::Gmp3_BuildEchoResponse);
    }

    // The session the register derives from the host's key request and nonce.
    kv::SessionKeys SessionFor(const kv::KeyRequest& request, const uint8_t hostNonce[16]) const
    {
        uint8_t secret[256] = {};
        if (kv::Kv_CRYPTO_DH_CalculateSharedSecret(secret, request.hostPublic, dh_) < 0)
            throw std::runtime_error("no shared secret");
        kv::SessionKeys keys{};
        uint8_t iv[16];
        // DeriveSessionKeys also writes an IV into iv; that copy is dropped, and only the keys are
        // returned.
        if (kv::DeriveSessionKeys(secret, deviceNonce_.data(), hostNonce, iv, keys) != 0)
            throw std::runtime_error("no session keys");
        return keys;
    }

    // One device key for every peer and certificate of the process: 2048-bit
    // keys are slow to make.
    static EVP_PKEY* DeviceKey()
    {
        // The key is made on the first call only (a function-local static). Every later call
        // returns the same key, which lives until the process ends.
        static const kv::EvpPkeyPtr key = kv::test_authority::GenerateRsaKey();
        return key.get();
    }

private:

    bool BelowModulus(const BIGNUM* modulus) const
    {
        // BN_bin2bn reads the 256 bytes big-endian, the same order the raw RSA operation takes its
        // input in.
        BIGNUM* value = BN_bin2bn(publicValue_.data(), 256, nullptr);
        const bool below = BN_cmp(value, modulus) < 0;
        BN_free(value);
        return below;
    }

    // Decryption with RSA_NO_PADDING is the bare private-key power of the value modulo n, a
    // signature with no padding scheme. It accepts only values below the modulus, which the
    // constructor ensures. A result shorter than 256 bytes throws.
    std::array<uint8_t, 256> RawPrivate(const std::array<uint8_t, 256>& value) const
    {
        std::array<uint8_t, 256> out{};
        const kv::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(DeviceKey(), nullptr));
        std::size_t n = out.size();
        if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1 ||
            EVP_PKEY_decrypt(ctx.get(), out.data(), &n, value.data(), value.size()) != 1 || n != out.size())
            throw std::runtime_error("raw RSA failed");
        return out;
    }

    void Head(kv::HandshakeHead& head) const
    {
        // The terminal name is cut to the field's size, and the rest of the field keeps the zeros
        // of the caller's value-initialized record. Packet order number, date and time are the
        // same in every reply.
        std::memcpy(head.terminal, terminal_.data(), std::min(terminal_.size(), sizeof head.terminal));
        head.packetOrderNumber = 1;
        head.date = 231114;
        head.time = 221320;
    }

    template <class Record>
    static std::vector<uint8_t> Build(const Record& r, std::size_t (*build)(std::span<uint8_t>, const Record&))
    {
        // The vector starts at the full buffer size so build can write into it through the span.
        // It then shrinks to the length build reports.
        std::vector<uint8_t> out(kv::kGmp3BufferSize);
        out.resize(build(out, r));
        return out;
    }

    std::string terminal_;
    kv::test_authority::IssuedCertificate issued_;
    kv::DhKeyPair dh_;
    std::array<uint8_t, 256> publicValue_{};
    std::array<uint8_t, 256> signature_{};
    std::array<uint8_t, 16> deviceNonce_{};
};

}  // namespace kvtest
