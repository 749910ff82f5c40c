// The bank table: names by code, the iterator and the plain copy, all from
// the constant rows.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KvExternalEasy.h"

namespace {

// A bank's code by value: the rows are packed, so a reference to the field
// (as the EXPECT macros take) could be misaligned.
int32_t Code(const bank_entry* bank)
{
    // Returning the field by value copies it out of the packed row into an aligned int32_t, which
    // the EXPECT macros can then bind by reference.
    return bank->code;
}

// One expected lookup: a code and the exact text KV_get_bank_name must return for it. Codes that
// match no row, such as zero, a negative code or 68, expect "UNKNOWN_BANK".
struct BankCase {
    int code;
    const char* name;
};

const BankCase kBankCases[] = {
    {62, "GARANTİ BANKASI"}, {67, "YAPI KREDİ"}, {64, "İŞ BANKASI"},   {59, "ŞEKERBANK"},
    {205, "KUVEYT TÜRK"},    {103, "FİBABANKA"}, {0, "UNKNOWN_BANK"}, {-62, "UNKNOWN_BANK"},
    {68, "UNKNOWN_BANK"},
};

class BankNameTest : public testing::TestWithParam<BankCase> {};

TEST_P(BankNameTest, IsTheExactText)
{
    EXPECT_STREQ(KV_get_bank_name(GetParam().code), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Bank, BankNameTest, testing::ValuesIn(kBankCases), [](const auto& info) {
    // Test names cannot hold a minus sign, so a negative code is named "Minus" plus its magnitude:
    // -62 gives "Minus62", while 62 gives "Code62".
    return (info.param.code < 0 ? "Minus" : "Code") + std::to_string(info.param.code < 0 ? -info.param.code : info.param.code);
});

TEST(BankTableTest, TheIteratorGivesTheTwentyFiveRowsInTableOrderThenNull)
{
    bank_iterator* it = KV_get_bank_list();
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->count, 25);
    std::vector<int> codes;
    while (const bank_entry* bank = KV_get_next_bank(it)) {
        codes.push_back(Code(bank));
        EXPECT_STREQ(bank->name, KV_get_bank_name(Code(bank))) << Code(bank);
        const std::size_t length = std::strlen(bank->name);
        // Every byte after the name's terminator, up to the fixed size of the field, must be zero,
        // so no row carries leftover bytes.
        for (std::size_t k = length; k < sizeof bank->name; ++k)
            EXPECT_EQ(bank->name[k], '\0') << Code(bank);
    }
    ASSERT_EQ(codes.size(), 25u);
    EXPECT_EQ(codes.front(), 67);
    EXPECT_EQ(codes[1], 62);
    EXPECT_EQ(codes.back(), 103);
    EXPECT_EQ(KV_get_next_bank(it), nullptr) << "still null after the last";
    // KV_get_bank_list hands back the same iterator on every call and sets it back to the first
    // row, even in the middle of an iteration, as the lines below check.
    EXPECT_EQ(KV_get_bank_list(), it) << "the one iterator, reset";
    EXPECT_EQ(Code(KV_get_next_bank(it)), 67);
    EXPECT_EQ(Code(KV_get_next_bank(it)), 62);
    KV_get_bank_list();
    EXPECT_EQ(Code(KV_get_next_bank(it)), 67) << "reset in the middle of an iteration";
    EXPECT_EQ(KV_get_next_bank(nullptr), nullptr);
}

TEST(BankTableTest, TheIteratorStaysInsideTheTableWhateverItsFieldsSay)
{
    // The test works on a copy of the shared iterator, so forging its fields leaves the library's
    // own iterator untouched.
    bank_iterator it = *KV_get_bank_list();
    it.count = 1000;
    it.next_index = 25;
    EXPECT_EQ(KV_get_next_bank(&it), nullptr);
    it.next_index = -1;
    EXPECT_EQ(KV_get_next_bank(&it), nullptr);
}

TEST(BankTableTest, ThePlainCopyIsRefilledByEveryCall)
{
    cs_bank_list* list = CS_KV_get_bank_list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 25);
    EXPECT_EQ(Code(&list->banks[0]), 67);
    EXPECT_STREQ(list->banks[0].name, "YAPI KREDİ");
    EXPECT_EQ(Code(&list->banks[1]), 62);
    EXPECT_STREQ(list->banks[1].name, "GARANTİ BANKASI");
    EXPECT_EQ(Code(&list->banks[24]), 103);
    // The second row of the returned copy is spoiled here; the next call must refill that same
    // buffer from the constant rows.
    list->banks[1].code = 0;
    std::memset(list->banks[1].name, 'X', sizeof list->banks[1].name);
    EXPECT_EQ(CS_KV_get_bank_list(), list);
    EXPECT_EQ(Code(&list->banks[1]), 62);
    EXPECT_STREQ(list->banks[1].name, "GARANTİ BANKASI");
}

}  // namespace
