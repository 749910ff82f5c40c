// The register's certificate, issued at start, and its raw RSA signature.
#include "register_identity.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "test_authority.h"

namespace kv {
namespace {

// Seconds in one day.
constexpr std::time_t kDay = 24 * 60 * 60;

// Generates one 2048-bit RSA key on the first call and hands the same key to every later caller.
// The mutex makes concurrent first calls generate it only once. The key is held for the rest of
// the program.
EVP_PKEY* SharedDeviceKey()
{
    static std::mutex mutex;
    static EvpPkeyPtr key;
    std::lock_guard lock(mutex);
    if (!key)
        key = test_authority::GenerateRsaKey(2048);
    return key.get();
}

bool ReadModulus(EVP_PKEY* key, std::array<uint8_t, kRsaModulusLength>& out)
{
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1)
        return false;
    // Writes n big-endian, left-padded with zeros to the array's length. It fails when n needs
    // more bytes than that.
    const bool ok = BN_bn2binpad(n, out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
    BN_free(n);
    return ok;
}

}  // namespace

std::shared_ptr<const RegisterIdentity> IssueRegisterIdentity(const std::string& terminal, CertificateKind kind,
                                                             std::time_t now, std::string& error)
{
    try {
        test_authority::DeviceCertificateRequest request;
        request.terminal = terminal;
        request.key = SharedDeviceKey();
        // A valid certificate runs from one day before now to 365 days after. An expired one runs
        // from two years before now until yesterday.
        request.notBefore = now - kDay;
        request.notAfter = now + 365 * kDay;
        if (kind == CertificateKind::Expired) {
            request.notBefore = now - 2 * 365 * kDay;
            request.notAfter = now - kDay;
        }
        test_authority::IssuedCertificate issued;
        switch (kind) {
        case CertificateKind::Valid:
        case CertificateKind::Expired:
            issued = test_authority::IssueDeviceCertificate(request);
            break;
        case CertificateKind::Foreign:
            issued = test_authority::IssueForeignDeviceCertificate(request);
            break;
        case CertificateKind::BrokenSignature:
            issued = test_authority::IssueDeviceCertificateWithBrokenSignature(request);
            break;
        }
        auto identity = std::make_shared<RegisterIdentity>();
        identity->certificatePem = std::move(issued.certificatePem);
        identity->key = std::move(issued.privateKey);
        // The modulus is read from the key that came back with the certificate.
        if (!identity->key || !ReadModulus(identity->key.get(), identity->modulus)) {
            error = "the device key is not a 2048-bit RSA key";
            return nullptr;
        }
        return identity;
    } catch (const std::exception& e) {
        error = std::string("cannot issue the device certificate: ") + e.what();
        return nullptr;
    }
}

// Both values are big-endian and of equal length, so memcmp orders them as numbers. True means the
// value is below the modulus, which a raw RSA operation requires.
bool BelowModulus(const RegisterIdentity& identity, const uint8_t value[kRsaModulusLength])
{
    return std::memcmp(value, identity.modulus.data(), kRsaModulusLength) < 0;
}

// With no padding the whole value is the RSA input. Signing fails unless the context is created,
// every step returns 1 and the signature fills exactly kRsaModulusLength bytes.
bool SignRaw(const RegisterIdentity& identity, const uint8_t value[kRsaModulusLength],
             uint8_t signature[kRsaModulusLength])
{
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(identity.key.get(), nullptr));
    std::size_t length = kRsaModulusLength;
    return ctx && EVP_PKEY_sign_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) == 1 &&
           EVP_PKEY_sign(ctx.get(), signature, &length, value, kRsaModulusLength) == 1 &&
           length == kRsaModulusLength;
}

}  // namespace kv
