// The device certificate's chain, subject and dates checked through OpenSSL, and the raw RSA check.
#include "certificate.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509_vfy.h>

#include "datetime.h"
#include "openssl_ptr.h"
#include "rsa_key_files.h"
#include "trust_anchors.h"

#ifndef KV_TEST_AUTHORITY_BUILT_IN
// Unless the build sets it, TrustAnchorsAreTestAuthority reports false.
#define KV_TEST_AUTHORITY_BUILT_IN 0
#endif

namespace kv {
namespace {

// Longest time text copied; longer ones are cut to this many characters.
constexpr std::size_t kAsn1TimeTextLength = 32;

X509Ptr ReadCertificate(std::string_view pem)
{
    // An empty text, or one too long for the int length the BIO takes, gives no certificate.
    if (pem.empty() || pem.size() > INT_MAX)
        return nullptr;
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // Only the first PEM certificate in the text is read; a failed buffer or parse gives null.
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The device certificate's dates are judged by our own check after the chain;
// every other finding (issuer, signature, the CAs' own dates) stays an error.
int LeaveDeviceDatesToOwnCheck(int ok, X509_STORE_CTX* ctx)
{
    // Depth 0 is the device certificate; everything that passed, and every finding about the CAs,
    // is returned unchanged.
    if (ok || X509_STORE_CTX_get_error_depth(ctx) != 0)
        return ok;
    const int error = X509_STORE_CTX_get_error(ctx);
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID ? 1 : ok;
}

int VerifyChain(X509* device, X509* intermediate, X509* root, time_t now)
{
    // The store holds only the two built-in certificates, so the chain must end in them.
    X509StorePtr store(X509_STORE_new());
    X509StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (!store || !ctx || X509_STORE_add_cert(store.get(), intermediate) != 1 ||
        X509_STORE_add_cert(store.get(), root) != 1)
        return kCertificateNotTrusted;
    const int init = X509_STORE_CTX_init(ctx.get(), store.get(), device, nullptr);
    std::printf("X509_STORE_CTX_init %d\n", init);
    if (init != 1)
        return kCertificateNotTrusted;
    // The CAs' dates are judged at the caller's now, the same moment the device's own date check
    // uses later.
    X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx.get()), now);
    // Set before X509_verify_cert: without it an expired device certificate would fail the chain
    // as untrusted instead of being reported out of date.
    X509_STORE_CTX_set_verify_cb(ctx.get(), LeaveDeviceDatesToOwnCheck);
    const int verified = X509_verify_cert(ctx.get());
    std::printf("ca_verify_ret %d\n", verified);
    return verified == 1 ? kCertificateValid : kCertificateNotTrusted;
}

// The subject entry of that name equals the terminal number, byte for byte.
bool SubjectNamesTerminal(X509* device, const char* fieldName, std::string_view terminal)
{
    // fieldName is an OpenSSL short or long name or a dotted OID; an unknown one refuses the
    // pairing.
    const int nid = OBJ_txt2nid(fieldName);
    const X509_NAME* subject = X509_get_subject_name(device);
    if (nid == NID_undef || !subject)
        return false;
    // Only the first subject entry of that kind is compared; any later one is ignored.
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    const X509_NAME_ENTRY* entry = index < 0 ? nullptr : X509_NAME_get_entry(subject, index);
    const ASN1_STRING* value = entry ? X509_NAME_ENTRY_get_data(entry) : nullptr;
    if (!value)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                static_cast<std::size_t>(ASN1_STRING_length(value)));
    // No case folding or trimming: a terminal that differs only in case or a trailing space does
    // not match.
    return text == terminal;
}

int TwoDigits(const char* text, std::size_t pos)
{
    // A non-digit counts as 0, so a broken text yields a time rather than an error: "2A" reads as
    // 20.
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
    return digit(text[pos]) * 10 + digit(text[pos + 1]);
}

// Fields are read at fixed positions, so a zone suffix or fractional seconds after them are
// ignored.
time_t Asn1TimeWith(const ASN1_TIME* time, time_t (*toClock)(const struct tm&))
{
    // Zero-filled beyond the text, so short or broken texts read as zeros.
    char text[kAsn1TimeTextLength + 12] = {};
    int type = 0;
    if (time) {
        const int length = ASN1_STRING_length(time);
        if (length > 0)
            std::memcpy(text, ASN1_STRING_get0_data(time),
                        std::min(static_cast<std::size_t>(length), kAsn1TimeTextLength));
        type = ASN1_STRING_type(time);
    }
    // A missing or unknown type keeps year 1900 and reads the month from position 0; all-zero text
    // hands toClock month -1 and day 0.
    int year = 1900;
    std::size_t pos = 0;
    if (type == V_ASN1_UTCTIME) {
        const int yy = TwoDigits(text, 0);
        // Two-digit years below 70 fall in the 2000s: 49 gives 2049, 70 gives 1970.
        year = yy >= 70 ? 1900 + yy : 2000 + yy;
        pos = 2;
    } else if (type == V_ASN1_GENERALIZEDTIME) {
        // Four year digits are read as two pairs: 20 and 31 give 2031.
        year = TwoDigits(text, 0) * 100 + TwoDigits(text, 2);
        pos = 4;
    }
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = TwoDigits(text, pos) - 1;
    fields.tm_mday = TwoDigits(text, pos + 2);
    fields.tm_hour = TwoDigits(text, pos + 4);
    fields.tm_min = TwoDigits(text, pos + 6);
    fields.tm_sec = TwoDigits(text, pos + 8);
    return toClock(fields);
}

}  // namespace

bool TrustAnchorsAreTestAuthority()
{
    return KV_TEST_AUTHORITY_BUILT_IN != 0;
}

// Unreadable input is reported first, then the chain, then the subject, then the dates, so a
// foreign certificate is untrusted before its dates count.
int VerifyDeviceCertificate(std::string_view pem, const char* fieldName, std::string_view terminal, time_t now)
{
    const X509Ptr device = ReadCertificate(pem);
    const X509Ptr intermediate = ReadCertificate(TrustedIntermediateCertificatePem());
    const X509Ptr root = ReadCertificate(TrustedRootCertificatePem());
    if (!device || !intermediate || !root)
        return kCertificateUnreadable;

    if (VerifyChain(device.get(), intermediate.get(), root.get(), now) != kCertificateValid)
        return kCertificateNotTrusted;
    // A certificate of another register of the same authority does not pair.
    if (fieldName && *fieldName && !SubjectNamesTerminal(device.get(), fieldName, terminal))
        return kCertificateNotTrusted;

    const time_t notBefore = Asn1TimeToTime(X509_get0_notBefore(device.get()));
    const time_t notAfter = Asn1TimeToTime(X509_get0_notAfter(device.get()));
    // Both bounds are exclusive: a now equal to notBefore or to notAfter is out of date.
    if (now >= notAfter || notBefore >= now) {
        std::printf("CERT_EXPIRE_DATE_ERROR\n");
        std::fflush(stdout);
        return kCertificateOutOfDate;
    }
    return kCertificateValid;
}

time_t Asn1TimeToTime(const ASN1_TIME* time)
{
    return Asn1TimeWith(time, MkTimeUtc);
}

int RsaPublicDecryptWithCertificate(std::string_view certificatePem, std::span<const uint8_t> signature,
                                    std::vector<uint8_t>& out)
{
    // Cleared first, so a refusal before decryption leaves it empty.
    out.clear();
    const X509Ptr certificate = ReadCertificate(certificatePem);
    EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
    // With no padding the signature must be exactly the key's size in bytes, such as 256 for a
    // 2048-bit key; any other length is refused.
    if (!key || !EVP_PKEY_is_a(key, "RSA") || signature.size() != static_cast<std::size_t>(EVP_PKEY_get_size(key)))
        return kNoLength;
    if (!RsaApply(key, RsaOperation::PublicDecrypt, RSA_NO_PADDING, signature.data(), signature.size(), out))
        return kNoLength;
    // Success gives the number of bytes in out; every failure gives kNoLength.
    return static_cast<int>(out.size());
}

}  // namespace kv
