// Who the virtual register is: its device certificate, issued at start by the
// test authority's intermediate (TEST ONLY keys), and the private key that
// signs its Diffie-Hellman value with the raw RSA operation.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "openssl_ptr.h"

namespace kv {

enum class CertificateKind {
    Valid,            // issued by the trusted test intermediate, valid around now
    Foreign,          // issued by an authority no build trusts
    Expired,          // trusted issuer, validity ended a day ago
    BrokenSignature,  // trusted issuer, one bit of its signature flipped
};

constexpr std::size_t kRsaModulusLength = 256;

struct RegisterIdentity {
    std::string certificatePem;
    EvpPkeyPtr key;
    std::array<uint8_t, kRsaModulusLength> modulus{};  // big-endian
};

// Issues the certificate (subject serialNumber = terminal) of the kind, with
// now as the reference time. All registers of a process share one 2048-bit
// key, made on first use, so that starting many registers stays cheap.
// nullptr with a reason in error when issuing fails.
std::shared_ptr<const RegisterIdentity> IssueRegisterIdentity(const std::string& terminal, CertificateKind kind,
                                                             std::time_t now, std::string& error);

// Whether the big-endian 256-byte value is below the RSA modulus, as the raw
// private operation needs.
bool BelowModulus(const RegisterIdentity& identity, const uint8_t value[kRsaModulusLength]);

// The raw RSA private operation (no padding) over 256 bytes; false when it fails.
bool SignRaw(const RegisterIdentity& identity, const uint8_t value[kRsaModulusLength],
             uint8_t signature[kRsaModulusLength]);

}  // namespace kv
