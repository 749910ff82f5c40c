// The command table: rows by type, unique tags, the irregular rows and the reply tags.
#include "command_table.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using kv::CommandType;

// Dereferences without a check, so it is used only for types the table holds;
// RowsAreIndexedByTypeAndTagsAreUnique checks that every type below kCommandTypeCount has a row.
const kv::CommandInfo& Row(CommandType type)
{
    return *kv::FindCommand(kv::ToUnderlying(type));
}

TEST(CommandTable, RowsAreIndexedByTypeAndTagsAreUnique)
{
    std::set<uint32_t> groupTags;
    for (uint32_t type = 0; type < kv::kCommandTypeCount; ++type) {
        const kv::CommandInfo* row = kv::FindCommand(type);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(kv::ToUnderlying(row->type), type);
        // Every group tag has 0xFF8B as its top two bytes.
        EXPECT_EQ(row->groupTag >> 8, 0xFF8Bu);
        EXPECT_TRUE(groupTags.insert(row->groupTag).second) << type;
        // A row without a data item must carry no payload.
        if (row->dataTag == 0) {
            EXPECT_EQ(row->payloadLength, 0u) << "no data item, no payload: " << type;
        }
    }
    // The count itself and an all-ones type are both outside the table.
    EXPECT_EQ(kv::FindCommand(kv::kCommandTypeCount), nullptr);
    EXPECT_EQ(kv::FindCommand(0xFFFFFFFF), nullptr);
}

TEST(CommandTable, IrregularRows)
{
    EXPECT_EQ(Row(CommandType::OpenReceipt).groupTag, 0xFF8B0Au);
    EXPECT_EQ(Row(CommandType::ReceiptStatus).groupTag, 0xFF8B09u);
    EXPECT_EQ(Row(CommandType::ReceiptStatus).dataTag, 0xDFE10Au);
    EXPECT_EQ(Row(CommandType::XOrZReport).dataTag, 0xDFE110u);
    EXPECT_EQ(Row(CommandType::ProgramLogo).groupTag, 0xFF8B28u);
    EXPECT_EQ(Row(CommandType::ProgramLogo).payloadLength, 1810u);
    EXPECT_EQ(Row(CommandType::SellItemList).payloadLength, 1201u);
    // The converse of the rule above does not hold: this row has a data tag with zero payload.
    EXPECT_EQ(Row(CommandType::ReadVersion).dataTag, 0xDFE163u) << "empty data item, still tagged";
    EXPECT_EQ(Row(CommandType::ReadVersion).payloadLength, 0u);
}

TEST(CommandTable, ReplyTagTurnsMiddleByteToEightE)
{
    // Only the middle byte changes, from 8B to 8E; the low byte stays.
    EXPECT_EQ(kv::ReplyTagOf(0xFF8B01), 0xFF8E01u);
    EXPECT_EQ(kv::ReplyTagOf(0xFF8B28), 0xFF8E28u);
    EXPECT_EQ(kv::ReplyTagOf(0xFF8B0A), 0xFF8E0Au);
}

}  // namespace
