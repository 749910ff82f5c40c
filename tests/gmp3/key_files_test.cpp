// The key files, each test in a fresh working directory: terminal keys, the session, RSA key files.
#include "key_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "cipher.h"
#include "hex.h"
#include "key_store.h"
#include "rsa_key_files.h"
#include "test_authority.h"

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh temporary working directory (the key files live
// in the working directory) and leaves the slots as it found them.
class KeyFilesTest : public testing::Test {
protected:
    // Saves the current directory so TearDown can return there before deleting the temporary one.
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable char array. A
    // failed ASSERT ends only SetUp, and the test body is then skipped.
    void SetUp() override
    {
        previous_ = fs::current_path();
        char dir[] = "/tmp/kv-keyfiles-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        fs::current_path(dir_);
    }
    // The slots and file paths are process-wide state. Zeroing slots 6–9 and clearing paths 0–4
    // keeps keys loaded by one test out of the next. Leaving the directory before remove_all means
    // the process is never left inside a deleted directory.
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(dir_);
        const uint8_t zeros[32] = {};
        for (int slot = 6; slot <= 9; ++slot)
            kv::SetKeySlot(slot, zeros);
        for (int slot = 0; slot <= 4; ++slot)
            kv::SetKeyFilePath(slot, "");
    }

    // The ofstream is a temporary, so it is flushed and closed at the end of the statement. The
    // returned full path therefore names a complete file.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    // Gives slots 0–3 existing one-byte files. The certificate checks in these tests pass with
    // that placeholder content, so only the slot a case breaks on purpose makes LoadTerminalKeys
    // fail.
    void PointAllCertificateSlots()
    {
        for (int slot : {0, 1, 2, 3})
            kv::SetKeyFilePath(slot, Write("certificate" + std::to_string(slot) + ".pem", "x").c_str());
    }
    // Returns the slot's 32 bytes as 64 hex characters, so an untouched zeroed slot reads as 64
    // '0's.
    static std::string Slot(int slot)
    {
        uint8_t key[32];
        kv::CopySlotKey(slot, key);
        return kvtest::ToHex(key, 32);
    }

    fs::path dir_;

private:
    fs::path previous_;
};

// Returns 32 consecutive byte values starting at first. For example, 0x10 gives 10 11 … 2F and
// 0x80 gives 80 … 9F, so the two test keys never overlap.
std::string KeyBytes(uint8_t first)
{
    std::string key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<char>(first + i);
    return key;
}

// Each case first restores all four paths, then breaks one, so each message is tied to one slot: 1
// GIB, 2 GIBSIGN, 3 TSM, 0 OKC. With all four present, the next failure is the missing keys.crt.
TEST_F(KeyFilesTest, LoadTerminalKeysNeedsTheFourFilesInOrder)
{
    const struct {
        int missing;
        const char* message;
    } cases[] = {{1, "Check GIB Certificate! "}, {2, "Check GIBSIGN Certificate! "}, {3, "Check TSM Certificate! "},
                 {0, "Check OKC Certificate! "}};
    for (const auto& c : cases) {
        PointAllCertificateSlots();
        // This path is in the test directory, but no file was ever written there.
        kv::SetKeyFilePath(c.missing, (dir_ / "missing.pem").c_str());
        int result = 0;
        EXPECT_EQ(kvtest::CaptureStdout([&] { result = kv::LoadTerminalKeys(); }), c.message);
        EXPECT_EQ(result, 1);
    }
    PointAllCertificateSlots();
    int result = 0;
    EXPECT_EQ(kvtest::CaptureStdout([&] { result = kv::Kv_CRYPTO_LoadKeys(); }),
              "Can't faccess keys.crt! Need initialization!\n");
    EXPECT_EQ(result, 1);
}

TEST_F(KeyFilesTest, LoadTerminalKeysReadsExactlyOneBlockAndPrintsNoKey)
{
    PointAllCertificateSlots();
    const std::string trek = KeyBytes(0x10);
    const std::string trak = KeyBytes(0x80);

    // 63 bytes is one short of the 64-byte TREK+TRAK block. Slot 7 staying all zero shows that a
    // short read stores nothing.
    Write("keys.crt", (trek + trak).substr(0, 63));
    int result = 0;
    EXPECT_EQ(kvtest::CaptureStdout([&] { result = kv::LoadTerminalKeys(); }), "Can't read keys.crt!\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Slot(7), std::string(64, '0'));

    // The first 32 bytes go to slot 7 (TREK), the next 32 to slot 6 (TRAK). The printout shows
    // only the lengths, never the key bytes.
    Write("keys.crt", trek + trak);
    const std::string printed = kvtest::CaptureStdout([&] { result = kv::LoadTerminalKeys(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Slot(7), kvtest::ToHex(reinterpret_cast<const uint8_t*>(trek.data()), 32));
    EXPECT_EQ(Slot(6), kvtest::ToHex(reinterpret_cast<const uint8_t*>(trak.data()), 32));
    EXPECT_EQ(printed, "*************** LIB *******************************\n"
                       "TREK :  => BufLen:32\n"
                       "TRAK :  => BufLen:32\n"
                       "****************************************************\n");
}

class ImportTest : public KeyFilesTest {
protected:
    // The keys as the key server would send them: encrypted under the built-in
    // key with the numbered IV, and the 3-byte KCV of each.
    void SetUp() override
    {
        KeyFilesTest::SetUp();
        for (int i = 0; i < 32; ++i) {
            trek[i] = static_cast<uint8_t>(0xA0 + i);
            trak[i] = static_cast<uint8_t>(0x30 + i);
        }
        std::vector<uint8_t> out;
        // Encrypts each 32-byte key with slot 5's key and IV number 7. Only the first 32 bytes of
        // the output are kept as the value sent.
        ASSERT_TRUE(kv::AesEncryptIvFromInt(5, trek, 32, kIvNumber, out));
        std::memcpy(encryptedTrek, out.data(), 32);
        ASSERT_TRUE(kv::AesEncryptIvFromInt(5, trak, 32, kIvNumber, out));
        std::memcpy(encryptedTrak, out.data(), 32);
        ASSERT_TRUE(kv::TerminalKeyKcv(trek, kIvNumber, trekKcv));
        ASSERT_TRUE(kv::TerminalKeyKcv(trak, kIvNumber, trakKcv));
        // Fills slots 6 and 7 with 0x5A so a test can tell whether an import overwrote them.
        uint8_t before[32];
        std::memset(before, 0x5A, sizeof before);
        kv::SetKeySlot(6, before);
        kv::SetKeySlot(7, before);
    }
    static constexpr int kIvNumber = 7;
    uint8_t trek[32], trak[32], encryptedTrek[32], encryptedTrak[32], trekKcv[3], trakKcv[3];
};

TEST_F(ImportTest, WrongKcvStoresNothing)
{
    // Flips the lowest bit of TREK's last KCV byte. The import returns 1 and writes no keys.crt.
    uint8_t wrong[3] = {trekKcv[0], trekKcv[1], static_cast<uint8_t>(trekKcv[2] ^ 1)};
    EXPECT_EQ(kv::ImportTerminalKeys(encryptedTrek, wrong, encryptedTrak, trakKcv, kIvNumber), 1);
    EXPECT_FALSE(fs::exists("keys.crt"));
    // Here TREK's KCV is correct and only TRAK's is wrong. Slot 7 staying at 0x5A below shows that
    // both KCVs are checked before either key is stored.
    uint8_t wrongSecond[3] = {static_cast<uint8_t>(trakKcv[0] ^ 0x80), trakKcv[1], trakKcv[2]};
    EXPECT_EQ(kv::ImportTerminalKeys(encryptedTrek, trekKcv, encryptedTrak, wrongSecond, kIvNumber), 1);
    EXPECT_FALSE(fs::exists("keys.crt"));
    // Neither slot changed, not even the TREK whose KCV was right.
    std::string before;
    for (int i = 0; i < 32; ++i)
        before += "5A";
    EXPECT_EQ(Slot(7), before);
    EXPECT_EQ(Slot(6), before);
    // The wrong IV number is a KCV mismatch too.
    EXPECT_EQ(kv::ImportTerminalKeys(encryptedTrek, trekKcv, encryptedTrak, trakKcv, kIvNumber + 1), 1);
}

TEST_F(ImportTest, GoodKeysAreStoredWrittenAndLoadedBack)
{
    ASSERT_EQ(kv::ImportTerminalKeys(encryptedTrek, trekKcv, encryptedTrak, trakKcv, kIvNumber), 0);
    EXPECT_EQ(Slot(7), kvtest::ToHex(trek, 32));
    EXPECT_EQ(Slot(6), kvtest::ToHex(trak, 32));
    // The file holds exactly the two 32-byte keys. Masking st_mode with 0777 keeps only the
    // permission bits, which must be owner read/write.
    ASSERT_EQ(fs::file_size("keys.crt"), 64u);
    struct stat info {};
    ASSERT_EQ(stat("keys.crt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Zeroes both slots and reloads them, so the values can only have come back from keys.crt.
    const uint8_t zeros[32] = {};
    kv::SetKeySlot(6, zeros);
    kv::SetKeySlot(7, zeros);
    PointAllCertificateSlots();
    int result = 1;
    kvtest::CaptureStdout([&] { result = kv::LoadTerminalKeys(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Slot(7), kvtest::ToHex(trek, 32));
    EXPECT_EQ(Slot(6), kvtest::ToHex(trak, 32));
}

TEST_F(KeyFilesTest, SessionRecordRoundTrip)
{
    kv::SessionKeys keys;
    auto* bytes = reinterpret_cast<uint8_t*>(&keys);
    // Each byte is i*3 truncated to 8 bits; byte 100, for example, is 300 mod 256 = 44. No field
    // is left at its default.
    for (std::size_t i = 0; i < sizeof keys; ++i)
        bytes[i] = static_cast<uint8_t>(i * 3);
    kv::SessionKeys loaded{};
    // With no file yet, load returns 1. Save reports success as 1, while load reports it as 0.
    EXPECT_EQ(kv::loadAuthKeys(loaded), 1);
    ASSERT_EQ(kv::saveAuthKeys(keys), 1);
    EXPECT_EQ(fs::file_size("authkeys.key"), 144u);
    ASSERT_EQ(kv::loadAuthKeys(loaded), 0);
    EXPECT_EQ(std::memcmp(&keys, &loaded, sizeof keys), 0);
    // Cutting the 144-byte record to 100 bytes makes load return 2, a code separate from the
    // missing-file 1.
    fs::resize_file("authkeys.key", 100);
    EXPECT_EQ(kv::loadAuthKeys(loaded), 2);
}

TEST_F(KeyFilesTest, SaveFailsWhereTheFileCannotBeWritten)
{
    // A directory at the file's path makes opening it for writing fail, and save then returns 0.
    fs::create_directory("authkeys.key");  // a directory in the file's place
    EXPECT_EQ(kv::saveAuthKeys(kv::SessionKeys{}), 0);
}

class RsaKeyFilesTest : public KeyFilesTest {
protected:
    void SetUp() override
    {
        KeyFilesTest::SetUp();
        // The static local generates the 2048-bit key once and reuses it in every test of the
        // fixture. Each test still writes its own three PEM files into its fresh directory.
        static const kv::EvpPkeyPtr key = kv::test_authority::GenerateRsaKey(2048);
        publicPath = Write("public.pem", kv::test_authority::PublicKeyPem(key.get()));
        privatePath = Write("private.pem", kv::test_authority::RsaPrivateKeyPem(key.get()));
        pkcs8Path = Write("private-pkcs8.pem", kv::test_authority::PrivateKeyPem(key.get()));
    }
    std::string publicPath, privatePath, pkcs8Path;
    const std::vector<uint8_t> message = kvtest::Hex("00 11 22 33 44 55 66 77 88 99");
};

TEST_F(RsaKeyFilesTest, BothDirectionsRoundTrip)
{
    std::vector<uint8_t> cipher;
    std::vector<uint8_t> plain;
    ASSERT_EQ(kv::RsaPublicEncryptWithKeyFile(message.data(), message.size(), publicPath.c_str(), cipher), 0);
    // A 2048-bit modulus gives a 256-byte ciphertext whatever the 10-byte message length.
    EXPECT_EQ(cipher.size(), 256u);
    ASSERT_EQ(kv::RsaPrivateDecryptWithKeyFile(cipher.data(), cipher.size(), privatePath.c_str(), plain), 0);
    EXPECT_EQ(plain, message);

    // The private-key direction uses the file written as private-pkcs8.pem, so both private files
    // are exercised.
    ASSERT_EQ(kv::RsaPrivateEncryptWithKeyFile(message.data(), message.size(), pkcs8Path.c_str(), cipher), 0);
    ASSERT_EQ(kv::RsaPublicDecryptWithKeyFile(cipher.data(), cipher.size(), publicPath.c_str(), plain), 0);
    EXPECT_EQ(plain, message);

    // A tampered ciphertext does not decrypt.
    cipher[100] ^= 1;
    EXPECT_EQ(kv::RsaPublicDecryptWithKeyFile(cipher.data(), cipher.size(), publicPath.c_str(), plain), -1);
}

TEST_F(RsaKeyFilesTest, ByKeyTypeUsesTheSlotsFiles)
{
    // In these tests key type 1 names the public-key file and key type 0 the private-key file.
    kv::SetKeyFilePath(1, publicPath.c_str());   // public key: encrypts
    kv::SetKeyFilePath(0, privatePath.c_str());  // private key: decrypts
    std::vector<uint8_t> cipher;
    std::vector<uint8_t> plain;
    ASSERT_EQ(kv::RsaEncryptByKeyType(1, message.data(), message.size(), cipher), 0);
    ASSERT_EQ(kv::RsaDecryptByKeyType(0, cipher.data(), cipher.size(), plain), 0);
    EXPECT_EQ(plain, message);

    uint8_t out[256];
    std::size_t outLength = 0;
    // An output capacity of 255, one byte short of the 256-byte ciphertext, is refused with 1. The
    // full 256 bytes succeeds.
    EXPECT_EQ(kv::Kv_CRYPTO_RSA_Encrypt(1, message.data(), message.size(), out, 255, &outLength), 1);
    ASSERT_EQ(kv::Kv_CRYPTO_RSA_Encrypt(1, message.data(), message.size(), out, sizeof out, &outLength), 0);
    EXPECT_EQ(outLength, 256u);
    uint8_t back[256];
    ASSERT_EQ(kv::Kv_CRYPTO_RSA_Decrypt(0, out, outLength, back, sizeof back, &outLength), 0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + outLength), message);

    std::vector<uint8_t> builtin;
    // Encrypts slot 5's 32-byte key with the public key. Decrypting with slot 0's private file
    // yields exactly those bytes.
    ASSERT_EQ(kv::RsaEncryptBuiltinKey(builtin), 0);
    ASSERT_EQ(kv::RsaDecryptByKeyType(0, builtin.data(), builtin.size(), plain), 0);
    uint8_t key[32];
    kv::CopySlotKey(5, key);
    EXPECT_EQ(plain, std::vector<uint8_t>(key, key + 32));

    // Key type 5 has no key file, and encrypting by it returns 1.
    EXPECT_EQ(kv::RsaEncryptByKeyType(5, message.data(), message.size(), cipher), 1);
}

TEST_F(RsaKeyFilesTest, MissingOrUnsuitableKeysFail)
{
    const std::string missing = (dir_ / "nowhere.pem").string();
    kv::SetKeyFilePath(1, missing.c_str());
    std::vector<uint8_t> out;
    int result = 0;
    // The message quotes the full path and ends with a space before the newline.
    EXPECT_EQ(kvtest::CaptureStdout([&] { result = kv::RsaEncryptByKeyType(1, message.data(), message.size(), out); }),
              "Unable to open file " + missing + " \n");
    EXPECT_EQ(result, 1);

    // A private key file read for its public key, an encrypted key, another algorithm.
    EXPECT_FALSE(kv::LoadRsaKeyFromFile(privatePath.c_str(), 1));
    EXPECT_TRUE(kv::LoadRsaKeyFromFile(privatePath.c_str(), 0));
    // Writes the loaded public key back to PEM and loads it again from memory.
    EXPECT_TRUE(kv::LoadRsaKeyFromPem(kv::test_authority::PublicKeyPem(
                                          kv::LoadRsaKeyFromFile(publicPath.c_str(), 1).get()),
                                      1));
    // An encrypted key is refused without asking for a passphrase.
    kv::EvpPkeyPtr key = kv::LoadRsaKeyFromFile(privatePath.c_str(), 0);
    kv::BioPtr bio(BIO_new(BIO_s_mem()));
    static const char kPassphrase[] = "secret";
    // Encrypts the key under AES-128-CBC with a passphrase. The callback and its argument are
    // null, so nothing can supply the passphrase when the key is loaded.
    ASSERT_EQ(PEM_write_bio_PrivateKey(bio.get(), key.get(), EVP_aes_128_cbc(),
                                       reinterpret_cast<const unsigned char*>(kPassphrase), 6, nullptr, nullptr),
              1);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    const std::string encrypted = Write("encrypted.pem", std::string(data, static_cast<std::size_t>(length)));
    EXPECT_FALSE(kv::LoadRsaKeyFromFile(encrypted.c_str(), 0));
    // A P-256 EC key in PEM is refused as a non-RSA key, and so is empty PEM text.
    kv::EvpPkeyPtr ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    EXPECT_FALSE(kv::LoadRsaKeyFromPem(kv::test_authority::PrivateKeyPem(ec.get()), 0));
    EXPECT_FALSE(kv::LoadRsaKeyFromPem("", 0));
}

}  // namespace
