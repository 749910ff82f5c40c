// The device certificate check on certificates of the test authority, and the raw RSA check.
#include "certificate.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/rsa.h>

#include "datetime.h"
#include "gmp3_uncalled.h"
#include "hex.h"
#include "rsa_key_files.h"
#include "test_authority.h"
#include "trust_anchors.h"

namespace ta = kv::test_authority;

namespace {

// Terminal identifier that Request puts into each issued certificate and that Verify expects in
// the checked field unless a test passes another.
const char kTerminal[] = "QR0000000001";
constexpr time_t k2030 = 1893456000;  // 2030-01-01 00:00:00 UTC
// 365 days of 86400 seconds, 31536000 in all, so k2030 + kYear falls on 1 January 2031, because
// 2030 has no leap day.
constexpr time_t kYear = 365 * 86400;
// Output of a verification that reached the chain check and passed it; expiry and other messages
// follow these two lines.
const char kBothTraces[] = "X509_STORE_CTX_init 1\nca_verify_ret 1\n";

// The static local is created on the first call only, so every request in the run carries the same
// 2048-bit key.
EVP_PKEY* SharedDeviceKey()
{
    static const kv::EvpPkeyPtr key = ta::GenerateRsaKey(2048);
    return key.get();
}

// By default the certificate is valid for one year from 2030-01-01 UTC and names kTerminal.
ta::DeviceCertificateRequest Request(time_t notBefore = k2030, time_t notAfter = k2030 + kYear,
                                     const char* terminal = kTerminal)
{
    return {terminal, notBefore, notAfter, SharedDeviceKey()};
}

struct Outcome {
    int result;
    std::string printed;
};

// Runs VerifyDeviceCertificate while capturing stdout, so a test can check both the result and the
// trace lines it printed.
Outcome Verify(const std::string& pem, time_t now, const char* field = "serialNumber",
               const char* terminal = kTerminal)
{
    Outcome o{};
    // The result is stored from inside the lambda; o is value-initialised, so result stays 0 if
    // the lambda does not run.
    o.printed = kvtest::CaptureStdout([&] { o.result = kv::VerifyDeviceCertificate(pem, field, terminal, now); });
    return o;
}

class CertificateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test of this fixture needs certificates that chain to the test authority, so a
        // build whose trust anchors are another authority skips them.
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "built with a production authority";
    }
};

TEST_F(CertificateTest, ValidCertificateOfTheIntermediate)
{
    const auto issued = ta::IssueDeviceCertificate(Request());
    // Half a year into the validity period, well inside both ends.
    const Outcome o = Verify(issued.certificatePem, k2030 + kYear / 2);
    EXPECT_EQ(o.result, kv::kCertificateValid);
    EXPECT_EQ(o.printed, kBothTraces);
}

TEST_F(CertificateTest, ChainFailuresGiveFive)
{
    // A certificate of another issuer gets through store setup ("init 1") but fails the chain
    // check ("ca_verify_ret 0").
    const Outcome foreign = Verify(ta::IssueForeignDeviceCertificate(Request()).certificatePem, k2030 + 1000);
    EXPECT_EQ(foreign.result, kv::kCertificateNotTrusted);
    EXPECT_EQ(foreign.printed, "X509_STORE_CTX_init 1\nca_verify_ret 0\n");

    // A certificate whose signature was altered fails at the same step as a foreign one.
    const Outcome broken =
        Verify(ta::IssueDeviceCertificateWithBrokenSignature(Request()).certificatePem, k2030 + 1000);
    EXPECT_EQ(broken.result, kv::kCertificateNotTrusted);
    EXPECT_EQ(broken.printed, "X509_STORE_CTX_init 1\nca_verify_ret 0\n");
}

TEST_F(CertificateTest, ChainIsVerifiedAtTheCallersTime)
{
    // The authority is valid from 2000; at a time in 1990 its certificates are
    // not yet valid, although the device certificate itself would be.
    const auto issued = ta::IssueDeviceCertificate(Request(473385600 /* 1985 */, 788918400 /* 1995 */));
    // Only the time passed by the caller is used for the chain, not the wall clock, so authority
    // certificates that start in 2000 are not yet valid in 1990.
    const Outcome o = Verify(issued.certificatePem, 631152000 /* 1990 */);
    EXPECT_EQ(o.result, kv::kCertificateNotTrusted);
    EXPECT_EQ(o.printed, "X509_STORE_CTX_init 1\nca_verify_ret 0\n");
}

TEST_F(CertificateTest, OutsideTheValidityPeriodGivesSeven)
{
    const time_t notBefore = k2030;
    const time_t notAfter = k2030 + kYear;
    const auto issued = ta::IssueDeviceCertificate(Request(notBefore, notAfter));
    const struct {
        const char* name;
        time_t now;
        int result;
    } cases[] = {
        {"notBefore equals now", notBefore, 7}, {"one second later", notBefore + 1, 0},
        {"one second before notAfter", notAfter - 1, 0}, {"notAfter equals now", notAfter, 7},
        {"long expired", notAfter + 5 * kYear, 7}, {"not yet valid", notBefore - kYear, 7},
    };
    for (const auto& c : cases) {
        const Outcome o = Verify(issued.certificatePem, c.now);
        EXPECT_EQ(o.result, c.result) << c.name;
        // An out-of-period certificate still prints both chain traces first, so the validity check
        // runs after the chain check and adds CERT_EXPIRE_DATE_ERROR.
        EXPECT_EQ(o.printed, std::string(kBothTraces) + (c.result == 7 ? "CERT_EXPIRE_DATE_ERROR\n" : "")) << c.name;
    }
}

TEST_F(CertificateTest, ResultDoesNotDependOnTheTimeZone)
{
    const auto issued = ta::IssueDeviceCertificate(Request());
    // These zones are at offsets from UTC-8 to UTC+14, and the boundaries fall on the same seconds
    // in each, so the certificate times are read as UTC.
    for (const char* tz : {"UTC", "Europe/Istanbul", "America/Los_Angeles", "Pacific/Kiritimati"}) {
        kvtest::ScopedTimeZone zone(tz);
        EXPECT_EQ(Verify(issued.certificatePem, k2030).result, 7) << tz;
        EXPECT_EQ(Verify(issued.certificatePem, k2030 + 1).result, 0) << tz;
        EXPECT_EQ(Verify(issued.certificatePem, k2030 + kYear).result, 7) << tz;
    }
}

TEST_F(CertificateTest, CertificateOfAnotherTerminalIsRefused)
{
    const auto other = ta::IssueDeviceCertificate(Request(k2030, k2030 + kYear, "QR0000000002"));
    // With the default field and terminal, a certificate naming another terminal is refused as not
    // trusted.
    EXPECT_EQ(Verify(other.certificatePem, k2030 + 1000).result, kv::kCertificateNotTrusted);
    EXPECT_EQ(Verify(other.certificatePem, k2030 + 1000, "serialNumber", "QR0000000002").result, 0);
    // The other terminal's identifier is also found in commonName, so either field accepts it.
    EXPECT_EQ(Verify(other.certificatePem, k2030 + 1000, "commonName", "QR0000000002").result, 0);
    EXPECT_EQ(Verify(other.certificatePem, k2030 + 1000, "", kTerminal).result, 0);  // no field: not compared
    // A field name that the certificate lacks gives 5 even when the identifier would match.
    EXPECT_EQ(Verify(other.certificatePem, k2030 + 1000, "noSuchField", "QR0000000002").result, 5);
}

TEST_F(CertificateTest, UnreadableTextGivesThreeSilently)
{
    const std::string pem = ta::IssueDeviceCertificate(Request()).certificatePem;
    // Empty text, plain words, half a PEM, and PEM framing whose four base64 characters decode to
    // three bytes, far too few for a certificate.
    const std::string cases[] = {"", "not a certificate", pem.substr(0, pem.size() / 2),
                                 "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"};
    for (const auto& text : cases) {
        const Outcome o = Verify(text, k2030 + 1000);
        EXPECT_EQ(o.result, kv::kCertificateUnreadable) << text;
        // Nothing is printed, so unreadable text is refused before the chain step that prints the
        // traces.
        EXPECT_EQ(o.printed, "") << text;
    }
}

TEST_F(CertificateTest, FieldOfTheInitReplyIsReadWithinItsWidth)
{
    // The 3072-byte field holds the PEM text and zeros, or no terminator at all.
    const std::string pem = ta::IssueDeviceCertificate(Request()).certificatePem;
    ASSERT_LT(pem.size(), 3072u);
    // 16 guard bytes of 'Z' follow the 3072-byte field; if BoundedText read past the width, they
    // would show up in its result.
    std::vector<char> field(3072 + 16, 'Z');  // bytes past the field must never be read
    std::memset(field.data(), 0, 3072);
    std::memcpy(field.data(), pem.data(), pem.size());
    // The first zero inside the width ends the text, so the trailing zeros are not part of it.
    EXPECT_EQ(kv::BoundedText(field.data(), 3072), pem);
    EXPECT_EQ(Verify(std::string(kv::BoundedText(field.data(), 3072)), k2030 + 1000).result, 0);

    // With no zero in the field, BoundedText returns all 3072 bytes and stops at the width.
    std::memset(field.data(), 'A', 3072);
    const std::string_view unterminated = kv::BoundedText(field.data(), 3072);
    EXPECT_EQ(unterminated.size(), 3072u);
    // 3072 'A' characters are not PEM, so the result is 3, unreadable.
    EXPECT_EQ(kv::VerifyDeviceCertificate(unterminated, "serialNumber", kTerminal, k2030), 3);
}

// An ASN.1 string of the given type holding the text.
class Asn1Text {
public:
    // Owns a freshly created ASN1_STRING of the given type and frees it in the destructor; copying
    // is deleted so one string is never freed twice.
    Asn1Text(int type, const char* text) : string_(ASN1_STRING_type_new(type))
    {
        // The length is passed explicitly, so the string holds exactly the characters of text
        // without a terminator.
        ASN1_STRING_set(string_, text, static_cast<int>(std::strlen(text)));
    }
    ~Asn1Text() { ASN1_STRING_free(string_); }
    Asn1Text(const Asn1Text&) = delete;
    Asn1Text& operator=(const Asn1Text&) = delete;
    // ASN1_TIME is OpenSSL's ASN1_STRING type, so the wrapper can be passed straight to the time
    // converters.
    operator const ASN1_TIME*() const { return string_; }

private:
    ASN1_STRING* string_;
};

TEST(Asn1Time, ExamplesInSeveralTimeZones)
{
    const struct {
        int type;
        const char* text;
        time_t clock;
    } cases[] = {
        {V_ASN1_UTCTIME, "491231235959Z", 2524607999},    // 2049-12-31 23:59:59
        {V_ASN1_UTCTIME, "500101000000Z", 2524608000},    // years 50-69 are 20YY too
        {V_ASN1_UTCTIME, "700101000000Z", 0},
        {V_ASN1_UTCTIME, "991231235959Z", 946684799},
        {V_ASN1_GENERALIZEDTIME, "20300101000000Z", 1893456000},
        {V_ASN1_GENERALIZEDTIME, "19700101003000Z", 1800},
    };
    for (const char* tz : {"UTC", "Europe/Istanbul", "Asia/Kolkata", "America/New_York"}) {
        kvtest::ScopedTimeZone zone(tz);
        for (const auto& c : cases) {
            const Asn1Text time(c.type, c.text);
            // Both converters must give the same UTC second in every zone.
            EXPECT_EQ(kv::Asn1TimeToTime(time), c.clock) << c.text << " " << tz;
            EXPECT_EQ(kv::Asn1TimeToTime2(time), c.clock) << c.text << " " << tz;
        }
    }
}

TEST(Asn1Time, ShortAndForeignTextsDoNotReadPastTheirEnd)
{
    // The missing fields read as zeros: 2049, month 12, day 0 -> 30 November.
    EXPECT_EQ(kv::Asn1TimeToTime(Asn1Text(V_ASN1_UTCTIME, "4912")), 2521843200);
    // Any other type: year 1900 and the fields from the start.
    struct tm fields {};
    fields.tm_mon = 0;
    fields.tm_mday = 2;
    fields.tm_hour = 3;
    EXPECT_EQ(kv::Asn1TimeToTime(Asn1Text(V_ASN1_OCTET_STRING, "010203")), kv::MkTimeUtc(fields));
    // A GeneralizedTime of 40 nines converts like its first 14 characters, so characters past the
    // seconds are not used.
    EXPECT_EQ(kv::Asn1TimeToTime(Asn1Text(V_ASN1_GENERALIZEDTIME, std::string(40, '9').c_str())),
              kv::Asn1TimeToTime(Asn1Text(V_ASN1_GENERALIZEDTIME, "99999999999999")));
}

TEST_F(CertificateTest, RawPublicDecryptionRecoversTheSignedValue)
{
    const auto issued = ta::IssueDeviceCertificate(Request());
    std::vector<uint8_t> value(256);
    // Byte i is i*13+1 modulo 256, a pattern that differs from byte to byte.
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<uint8_t>(i * 13 + 1);
    value[0] = 0;  // below the modulus
    std::vector<uint8_t> signature;
    // With RSA_NO_PADDING the private-key operation takes exactly 256 bytes and gives a 256-byte
    // result that only the matching public key turns back into value.
    ASSERT_TRUE(kv::RsaApply(issued.privateKey.get(), kv::RsaOperation::PrivateEncrypt, RSA_NO_PADDING, value.data(),
                             value.size(), signature));
    ASSERT_EQ(signature.size(), 256u);

    std::vector<uint8_t> recovered;
    // The return value is the number of recovered bytes, 256 for a 2048-bit key.
    EXPECT_EQ(kv::RsaPublicDecryptWithCertificate(issued.certificatePem, signature, recovered), 256);
    EXPECT_EQ(recovered, value);

    // The same bytes under another key's certificate recover something else.
    // A leading zero byte keeps them below any 2048-bit modulus, whichever key
    // was drawn.
    const auto other = ta::IssueForeignDeviceCertificate({kTerminal, k2030, k2030 + kYear, nullptr});
    std::vector<uint8_t> lowSignature = signature;
    lowSignature[0] = 0;
    std::vector<uint8_t> mine, theirs;
    ASSERT_EQ(kv::RsaPublicDecryptWithCertificate(issued.certificatePem, lowSignature, mine), 256);
    EXPECT_EQ(kv::RsaPublicDecryptWithCertificate(other.certificatePem, lowSignature, theirs), 256);
    EXPECT_NE(mine, theirs);
    // Bad input gives -1.
    EXPECT_EQ(kv::RsaPublicDecryptWithCertificate("garbage", signature, recovered), -1);
    // 255 bytes is not the modulus size, so the raw public decryption is refused with -1.
    EXPECT_EQ(kv::RsaPublicDecryptWithCertificate(issued.certificatePem,
                                                  std::span<const uint8_t>(signature.data(), 255), recovered),
              -1);
    // After the failures, recovered holds nothing, not the 256 bytes recovered earlier.
    EXPECT_TRUE(recovered.empty());
}

}  // namespace
