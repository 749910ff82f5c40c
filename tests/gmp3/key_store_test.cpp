// The key slots: which take keys, the file paths, and the stubs' fixed values.
#include "key_store.h"
#include "gmp3_uncalled.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Fixture whose TearDown puts back the slots the tests write. Key slots 6 to 9 are overwritten
// with zero bytes and path slots 0 to 4 with empty paths, so no test sees keys or paths left by
// another.
class KeySlotTest : public testing::Test {
protected:
    void TearDown() override
    {
        const uint8_t zeros[32] = {};
        for (int slot = 6; slot <= 9; ++slot)
            kv::SetKeySlot(slot, zeros);
        for (int slot = 0; slot <= 4; ++slot)
            kv::SetKeyFilePath(slot, "");
    }
};

// Gives the slot's 32 key bytes as a string, or "none" when CopySlotKey reports no key. Tests can
// then compare a whole key, or its absence, in one assertion; slot 4 gives "none".
std::string SlotKey(int slot)
{
    uint8_t key[32];
    return kv::CopySlotKey(slot, key) ? std::string(reinterpret_cast<char*>(key), 32) : "none";
}

TEST_F(KeySlotTest, KeySlotsTakeKeysOnlyFromSixToNine)
{
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i + 1);
    // Slot 5 holds a built-in key of 32 ASCII digits. It is read before any write so that the
    // rejected writes below can be shown to leave it unchanged.
    const std::string builtin = SlotKey(5);
    ASSERT_EQ(builtin.size(), 32u);
    for (char c : builtin)
        EXPECT_TRUE(c >= '0' && c <= '9');

    // Each setter returns 1 when it refuses: slot 5 because it is built in, 10 and -1 because they
    // are outside the slots, and a null key even for the writable slot 9.
    EXPECT_EQ(kv::SetKeySlot(5, key), 1);
    EXPECT_EQ(kv::Kv_CRYPTO_SetKey(5, key), 1);
    EXPECT_EQ(SlotKey(5), builtin);
    EXPECT_EQ(kv::SetKeySlot(10, key), 1);
    EXPECT_EQ(kv::SetKeySlot(-1, key), 1);
    EXPECT_EQ(kv::Kv_CRYPTO_SetKey(9, nullptr), 1);
    EXPECT_EQ(kv::GetKeySlot(10), nullptr);
    EXPECT_EQ(kv::GetKeySlot(-1), nullptr);

    // Pairs each setter with a writable slot. The lambdas fit the four-argument Ex forms to the
    // two-argument signature by passing fixed middle arguments.
    const struct {
        int (*set)(int, const uint8_t*);
        int slot;
    } setters[] = {{kv::SetKeySlot, 6}, {kv::Kv_CRYPTO_SetKey, 9}, {kv::Kv_CRYPTO_SetKey2, 7},
                   {[](int s, const uint8_t* k) { return kv::Kv_CRYPTO_SetKeyEx(s, 1, 2, k); }, 8},
                   {[](int s, const uint8_t* k) { return kv::Kv_CRYPTO_SetKeyEx2(s, 3, 4, k); }, 9}};
    for (const auto& s : setters) {
        // Writes the slot number into byte 0 so each write differs from the one before. Slot 9 is
        // written twice, so a second write that kept the first key would fail the comparison.
        key[0] = static_cast<uint8_t>(s.slot);
        ASSERT_EQ(s.set(s.slot, key), 0) << s.slot;
        EXPECT_EQ(SlotKey(s.slot), std::string(reinterpret_cast<char*>(key), 32));
        EXPECT_EQ(std::memcmp(kv::GetKeySlot(s.slot), key, 32), 0);
    }
    // Slots below 5 hold file paths, not keys, so CopySlotKey gives nothing for them.
    EXPECT_EQ(SlotKey(4), "none");
}

TEST_F(KeySlotTest, FilePathsAreStoredWholeAndChecked)
{
    // mkdtemp replaces the XXXXXX in place with a unique name. One file is created there; the
    // longer name is never created.
    char dir[] = "/tmp/kv-slots-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string existing = std::string(dir) + "/okc-certificate.pem";
    std::FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string missing = std::string(dir) + "/a-much-longer-name-that-is-not-there.pem";

    // SetKeyFilePath stores the path whether or not the file exists. It returns 1 when the file is
    // missing and 0 when it is present.
    EXPECT_EQ(kv::SetKeyFilePath(0, missing.c_str()), 1);
    EXPECT_EQ(kv::KeyFilePath(0), missing);
    EXPECT_EQ(kv::SetKeyFilePath(0, existing.c_str()), 0);
    EXPECT_EQ(kv::KeyFilePath(0), existing);
    // The shorter second path leaves no trace of the first.
    const auto* raw = reinterpret_cast<const char*>(kv::GetKeySlot(0));
    for (std::size_t i = existing.size(); i < kv::kKeyPathCapacity; ++i)
        ASSERT_EQ(raw[i], 0) << i;

    EXPECT_EQ(kv::SetKeyFilePath(5, existing.c_str()), 1);
    EXPECT_EQ(kv::Kv_CRYPTO_SetKeyPath(5, existing.c_str()), 1);
    // Unlike SetKeyFilePath, Kv_CRYPTO_SetKeyPath returns 0 for a path whose file is missing.
    EXPECT_EQ(kv::Kv_CRYPTO_SetKeyPath(3, missing.c_str()), 0);  // stored; the file may come later
    EXPECT_EQ(kv::KeyFilePath(3), missing);
    EXPECT_EQ(kv::Kv_CRYPTO_SetKeyPathEx(4, 0, 0, existing.c_str()), 0);
    EXPECT_EQ(kv::KeyFilePath(4), existing);

    // A 600-character path returns 1 and keeps only its first 511 characters.
    const std::string tooLong(600, 'x');
    EXPECT_EQ(kv::SetKeyFilePath(2, tooLong.c_str()), 1);
    EXPECT_EQ(kv::KeyFilePath(2), std::string(511, 'x'));

    std::remove(existing.c_str());
    rmdir(dir);
}

TEST(KeyStoreStubs, AnswerTheirFixedValues)
{
    // Only the sum of the five stub results is checked, not each one.
    EXPECT_EQ(kv::Kv_CRYPTO_Stub1() + kv::Kv_CRYPTO_Stub2() + kv::Kv_CRYPTO_Stub3() + kv::Kv_CRYPTO_Stub4() +
                  kv::Kv_CRYPTO_Stub5(),
              0);
    EXPECT_EQ(kv::RsaStub(), 1);
}

}  // namespace
