// The check of a register's device certificate against the two CA
// certificates built into the library, and the raw RSA operation with the
// certificate's key that checks the register's signed Diffie-Hellman value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>
#include <vector>

#include <openssl/types.h>

#include "gmp3_result.h"

namespace kv {

enum CertificateResult : int {
    kCertificateValid = 0,
    kCertificateUnreadable = 3,  // the device certificate or a CA certificate could not be read
    kCertificateNotTrusted = 5,  // the chain does not verify, or the certificate names another terminal
    kCertificateOutOfDate = 7,   // now is not strictly between notBefore and notAfter
};

// The text of a fixed-width field that is not always terminated (the 3072-byte
// certificate field of the Init reply): it ends at the first zero or at the width.
inline std::string_view BoundedText(const char* field, std::size_t width)
{
    return field ? std::string_view(field, strnlen(field, width)) : std::string_view();
}

// Reads the PEM certificate, verifies its chain to the built-in intermediate
// and root at the time now ("X509_STORE_CTX_init %d" and "ca_verify_ret %d"
// on standard output), checks that the subject field of that name (when a
// name is given) equals the terminal number, and that now lies strictly
// inside the validity period ("CERT_EXPIRE_DATE_ERROR" otherwise). The
// device certificate's own dates are judged by that last check alone, so an
// expired or not yet valid certificate gives 7 even though OpenSSL would
// reject the chain for it.
int VerifyDeviceCertificate(std::string_view pem, const char* fieldName, std::string_view terminal, time_t now);

// The clock value of an ASN.1 time read as UTC: UTCTime (YY of 70-99 is 19YY,
// of 00-69 20YY) or GeneralizedTime; any other type keeps the year 1900 and
// reads the fields from the start. At most 32 characters are
// read; the rest of the text (the "Z") is ignored.
time_t Asn1TimeToTime(const ASN1_TIME* time);

// The signature decrypted with the RSA public key of the PEM certificate
// without padding (raw RSA): the number of bytes in out (the key's size), or
// -1 when no certificate or RSA key can be read, the signature is not of the
// key's size, or the operation fails.
int RsaPublicDecryptWithCertificate(std::string_view certificatePem, std::span<const uint8_t> signature,
                                    std::vector<uint8_t>& out);

}  // namespace kv
