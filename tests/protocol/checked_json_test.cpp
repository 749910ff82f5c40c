// The allocator behind the library's JSON: memory that cannot be had is an
// exception, which the exports turn into their failure result, never a null
// block that RapidJSON would write through.
#include "checked_json.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <gtest/gtest.h>

#include "address_space_limit.h"

namespace {

// Far beyond any address space, yet a size an object could have.
constexpr std::size_t kNoSuchSize = std::numeric_limits<std::ptrdiff_t>::max() / 4;

class CheckedJsonTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (kvtest::kAddressSanitizer)
            GTEST_SKIP() << "the address sanitizer ends the process when an allocation fails";
    }
};

TEST_F(CheckedJsonTest, AnAllocationThatFailsThrowsAndKeepsTheOriginalBlock)
{
    kv::CheckedAllocator allocator;
    EXPECT_THROW(allocator.Malloc(kNoSuchSize), std::bad_alloc);
    auto* block = static_cast<char*>(allocator.Malloc(4));
    std::memcpy(block, "ELMA", 4);
    EXPECT_THROW(allocator.Realloc(block, 4, kNoSuchSize), std::bad_alloc);
    EXPECT_EQ(std::memcmp(block, "ELMA", 4), 0);
    kv::CheckedAllocator::Free(block);
    EXPECT_EQ(allocator.Malloc(0), nullptr);
}

TEST_F(CheckedJsonTest, AWriterAndADocumentThatRunOutOfMemoryThrow)
{
    kv::JsonStringBuffer text;
    EXPECT_THROW(text.Reserve(kNoSuchSize), std::bad_alloc);
    kv::JsonDocument doc;
    EXPECT_THROW(doc.GetAllocator().Malloc(kNoSuchSize), std::bad_alloc);
}

}  // namespace
