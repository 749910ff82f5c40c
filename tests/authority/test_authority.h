// A certification authority for tests and the virtual register: TEST ONLY.
// Its root and intermediate certificates are the library's default trust
// anchors; nothing it issues may ever be trusted by a production build.
//
// Device certificates carry the terminal number as subject serialNumber (and
// common name) and a 2048-bit RSA key. Failures throw std::runtime_error.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "openssl_ptr.h"

namespace kv::test_authority {

// The authority's own files (PEM text).
std::string_view RootCertificatePem();
std::string_view RootKeyPem();
std::string_view IntermediateCertificatePem();
std::string_view IntermediateKeyPem();

EvpPkeyPtr GenerateRsaKey(int bits = 2048);
std::string PublicKeyPem(EVP_PKEY* key);      // "PUBLIC KEY"
std::string PrivateKeyPem(EVP_PKEY* key);     // "PRIVATE KEY" (PKCS #8)
std::string RsaPrivateKeyPem(EVP_PKEY* key);  // "RSA PRIVATE KEY"

struct DeviceCertificateRequest {
    std::string terminal;     // subject serialNumber and commonName
    time_t notBefore = 0;
    time_t notAfter = 0;
    EVP_PKEY* key = nullptr;  // the device key; none: a fresh 2048-bit key
};

struct IssuedCertificate {
    std::string certificatePem;
    EvpPkeyPtr privateKey;  // the device key (another reference when it was given)
    std::string privateKeyPem;
};

// Issued by the test intermediate.
IssuedCertificate IssueDeviceCertificate(const DeviceCertificateRequest& request);
// Issued by an authority of its own that no build trusts.
IssuedCertificate IssueForeignDeviceCertificate(const DeviceCertificateRequest& request);
// Issued by the test intermediate, then one bit of the signature flipped.
IssuedCertificate IssueDeviceCertificateWithBrokenSignature(const DeviceCertificateRequest& request);

}  // namespace kv::test_authority
