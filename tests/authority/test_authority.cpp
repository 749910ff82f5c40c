// The test authority: its CAs and the device certificates they issue through OpenSSL. TEST ONLY.
#include "test_authority.h"

#include <climits>
#include <stdexcept>
#include <vector>

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace kv::test_authority {
namespace {

// A CA's certificate and the private key it signs with, each owned by its smart pointer; `Issue`
// reads only the certificate's subject and the key.
struct Authority {
    X509Ptr certificate;
    EvpPkeyPtr key;
};

// Every OpenSSL failure in this file ends here, as a `std::runtime_error` whose text starts "test
// authority: ".
[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string("test authority: ") + what);
}

// `BIO_new_mem_buf` reads the caller's bytes in place rather than copying them, so `text` must
// outlive the returned BIO.
BioPtr ReadOnlyBio(std::string_view text)
{
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio)
        Fail("no memory BIO");
    return bio;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// `write` gets a fresh memory BIO and must return 1 on success, as the `PEM_write_bio_*` calls do;
// any other result throws, and on success the BIO's whole contents come back as text.
template <class Write>
std::string WritePem(Write write)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        Fail("cannot write PEM");
    return BioText(bio.get());
}

// The context names both issuer and subject so that values such as "hash" and "keyid:always" can
// be computed from their keys; `X509_add_ext` stores its own copy, so the built extension is freed
// afterwards.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1)
        Fail("cannot add an extension");
    X509_EXTENSION_free(extension);
}

void AddNameEntry(X509_NAME* name, const char* field, const std::string& value)
{
    if (X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                   static_cast<int>(value.size()), -1, 0) != 1)
        Fail("cannot set a name entry");
}

// A random 63-bit number is non-negative and fits in eight bytes, so it is always a valid serial
// whatever the top bit is.
void SetRandomSerial(X509* certificate)
{
    BignumPtr serial(BN_new());
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)))
        Fail("cannot set a serial number");
}

// A certificate for the key, named by subject, issued by the issuer (or self-signed).
X509Ptr Issue(X509_NAME* subject, EVP_PKEY* key, time_t notBefore, time_t notAfter, const Authority* issuer,
              bool ca)
{
    // Every field and extension is set before `X509_sign`, because the signature covers them and
    // any later change would invalidate it.
    X509Ptr certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1)
        Fail("no certificate");
    SetRandomSerial(certificate.get());
    if (!ASN1_TIME_set(X509_getm_notBefore(certificate.get()), notBefore) ||
        !ASN1_TIME_set(X509_getm_notAfter(certificate.get()), notAfter) ||
        X509_set_subject_name(certificate.get(), subject) != 1 ||
        X509_set_issuer_name(certificate.get(),
                             issuer ? X509_get_subject_name(issuer->certificate.get()) : subject) != 1 ||
        X509_set_pubkey(certificate.get(), key) != 1)
        Fail("cannot fill the certificate");
    // A self-signed CA is its own issuer, and it gets no authority key identifier because there is
    // no other key to point to.
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate.get();
    AddExtension(certificate.get(), issuerCertificate, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
    AddExtension(certificate.get(), issuerCertificate, NID_key_usage,
                 ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    AddExtension(certificate.get(), issuerCertificate, NID_subject_key_identifier, "hash");
    if (issuer)
        AddExtension(certificate.get(), issuerCertificate, NID_authority_key_identifier, "keyid:always");
    // For example, `ForeignAuthority` passes no issuer, so its certificate is signed with its own
    // new key; device certificates are signed with the issuer's key.
    EVP_PKEY* signingKey = issuer ? issuer->key.get() : key;
    if (X509_sign(certificate.get(), signingKey, EVP_sha256()) <= 0)
        Fail("cannot sign");
    return certificate;
}

// Parsed once from the intermediate's PEM texts on first use; the static's initialisation runs
// only once, even with several threads.
const Authority& TestIntermediate()
{
    static const Authority authority = [] {
        Authority a;
        BioPtr certificate = ReadOnlyBio(IntermediateCertificatePem());
        BioPtr key = ReadOnlyBio(IntermediateKeyPem());
        a.certificate.reset(PEM_read_bio_X509(certificate.get(), nullptr, nullptr, nullptr));
        a.key.reset(PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, nullptr));
        if (!a.certificate || !a.key)
            Fail("cannot read the test intermediate");
        return a;
    }();
    return authority;
}

// Built once per process with a key generated in it, so this CA's key and certificate exist
// nowhere outside the process; it is valid from Unix time 946684800 to 4102444799.
const Authority& ForeignAuthority()
{
    static const Authority authority = [] {
        Authority a;
        a.key = GenerateRsaKey(2048);
        const std::unique_ptr<X509_NAME, OpenSslFree<X509_NAME_free>> name(X509_NAME_new());
        AddNameEntry(name.get(), "C", "TR");
        AddNameEntry(name.get(), "O", "Foreign Authority (TEST ONLY)");
        AddNameEntry(name.get(), "CN", "KV TEST ONLY Foreign CA");
        a.certificate = Issue(name.get(), a.key.get(), 946684800 /* 2000 */, 4102444799 /* 2099 */, nullptr, true);
        return a;
    }();
    return authority;
}

// A caller's key gets an extra reference, so `issued.privateKey` owns one reference and the caller
// keeps its own.
IssuedCertificate IssueFrom(const Authority& issuer, const DeviceCertificateRequest& request)
{
    IssuedCertificate issued;
    if (request.key) {
        if (EVP_PKEY_up_ref(request.key) != 1)
            Fail("cannot share the key");
        issued.privateKey.reset(request.key);
    } else {
        issued.privateKey = GenerateRsaKey(2048);
    }
    const std::unique_ptr<X509_NAME, OpenSslFree<X509_NAME_free>> subject(X509_NAME_new());
    AddNameEntry(subject.get(), "C", "TR");
    AddNameEntry(subject.get(), "O", "KV Test Register (TEST ONLY)");
    // The terminal number goes into both the common name and `serialNumber`; other code looks for
    // the device there.
    AddNameEntry(subject.get(), "CN", request.terminal);
    AddNameEntry(subject.get(), "serialNumber", request.terminal);
    const X509Ptr certificate =
        Issue(subject.get(), issued.privateKey.get(), request.notBefore, request.notAfter, &issuer, false);
    issued.certificatePem = WritePem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
    issued.privateKeyPem = PrivateKeyPem(issued.privateKey.get());
    return issued;
}

}  // namespace

EvpPkeyPtr GenerateRsaKey(int bits)
{
    EvpPkeyPtr key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    if (!key)
        Fail("cannot generate an RSA key");
    return key;
}

std::string PublicKeyPem(EVP_PKEY* key)
{
    return WritePem([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key); });
}

std::string PrivateKeyPem(EVP_PKEY* key)
{
    return WritePem(
        [&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

// The "traditional" writer gives the PKCS #1 form, unlike the PKCS #8 of `PrivateKeyPem`.
std::string RsaPrivateKeyPem(EVP_PKEY* key)
{
    return WritePem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

IssuedCertificate IssueDeviceCertificate(const DeviceCertificateRequest& request)
{
    return IssueFrom(TestIntermediate(), request);
}

IssuedCertificate IssueForeignDeviceCertificate(const DeviceCertificateRequest& request)
{
    return IssueFrom(ForeignAuthority(), request);
}

// The certificate is encoded to DER, one bit of its last byte is flipped, and it is decoded again;
// the lengths are unchanged, so it still parses, but the signature no longer verifies.
IssuedCertificate IssueDeviceCertificateWithBrokenSignature(const DeviceCertificateRequest& request)
{
    IssuedCertificate issued = IssueDeviceCertificate(request);
    BioPtr in = ReadOnlyBio(issued.certificatePem);
    const X509Ptr certificate(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    unsigned char* der = nullptr;
    const int length = certificate ? i2d_X509(certificate.get(), &der) : -1;
    if (length <= 0)
        Fail("cannot encode the certificate");
    // `i2d_X509` allocated `der` itself, so the bytes are copied out before `OPENSSL_free`
    // releases that buffer.
    std::vector<unsigned char> bytes(der, der + length);
    OPENSSL_free(der);
    bytes.back() ^= 0x01;  // the signature is the last field of the encoding
    const unsigned char* p = bytes.data();
    // `d2i_X509` advances `p` past what it reads; `bytes` must stay alive until this call returns.
    const X509Ptr broken(d2i_X509(nullptr, &p, length));
    if (!broken)
        Fail("cannot decode the altered certificate");
    issued.certificatePem = WritePem([&](BIO* bio) { return PEM_write_bio_X509(bio, broken.get()); });
    return issued;
}

}  // namespace kv::test_authority
