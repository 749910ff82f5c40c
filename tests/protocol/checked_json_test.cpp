// The library's JSON under memory that runs out: RapidJSON parsing, writing
// and adding members with the checked allocator, the N-th allocation failing
// for every N, must throw std::bad_alloc each time (which the exports turn
// into their failure result) and never write through a null block or go on
// as if nothing happened.
//
// Every allocation of this program goes through the malloc and realloc below,
// which fail the N-th allocation once armed. Built without the sanitizers,
// whose own allocator they would bypass.
#include "checked_json.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

namespace {

// Allocations still to succeed before one fails; -1 while none is to fail.
std::atomic<long> allocationsLeft{-1};
std::atomic<bool> oneFailed{false};

bool NextFails()
{
    long left = allocationsLeft.load();
    while (left >= 0) {
        if (allocationsLeft.compare_exchange_weak(left, left - 1)) {
            if (left != 0)
                return false;
            oneFailed = true;
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept
{
    return NextFails() ? nullptr : __libc_malloc(size);
}

extern "C" void* realloc(void* block, std::size_t size) noexcept
{
    return NextFails() ? nullptr : __libc_realloc(block, size);
}

namespace {

enum class Outcome { Completed, Threw, FailedUnnoticed };

// Runs work with the allocation after the first `succeeding` ones failing.
Outcome RunFailingAfter(long succeeding, const std::function<void()>& work)
{
    oneFailed = false;
    allocationsLeft = succeeding;
    Outcome outcome = Outcome::Completed;
    try {
        work();
    } catch (const std::bad_alloc&) {
        outcome = Outcome::Threw;
    }
    allocationsLeft = -1;
    if (outcome == Outcome::Completed && oneFailed)
        outcome = Outcome::FailedUnnoticed;
    return outcome;
}

// A reply of the daemon's kind: nested arrays and objects, long texts.
std::string LongReply()
{
    std::string items;
    for (int i = 0; i < 60; ++i) {
        items += std::string(i == 0 ? "" : ",") + R"({"descr":")" + std::string(40, static_cast<char>('A' + i % 26)) +
                 R"(","qty":)" + std::to_string(i) + R"(,"price":[1,2,3]})";
    }
    return R"({"items":[)" + items + R"(],"terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
}

struct JsonWork {
    const char* name;
    std::function<void()> work;
};

const JsonWork kWorks[] = {
    {"Parse",
     [] {
         kv::JsonDocument doc;
         doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(LongReply().c_str());
         if (doc.HasParseError() || doc["items"].Size() != 60)
             throw std::logic_error("parsed wrong");
     }},
    {"Writer",
     [] {
         const std::string text = kv::JsonObjectText([](kv::JsonWriter& out) {
             for (int i = 0; i < 200; ++i) {
                 out.Key(("member " + std::to_string(i)).c_str());
                 out.String(std::string(64, 'x').c_str());
             }
         });
         if (text.size() < 200 * 64)
             throw std::logic_error("written short");
     }},
    {"AddMember",
     [] {
         kv::JsonDocument doc;
         doc.SetObject();
         kv::JsonAllocator& allocator = doc.GetAllocator();
         for (int i = 0; i < 200; ++i) {
             const std::string name = "member " + std::to_string(i);
             doc.AddMember(kv::JsonValue(name.c_str(), allocator), kv::JsonValue(std::string(64, 'y').c_str(), allocator),
                           allocator);
         }
         if (doc.MemberCount() != 200)
             throw std::logic_error("added short");
     }},
};

class CheckedJsonTest : public testing::TestWithParam<JsonWork> {};

TEST_P(CheckedJsonTest, EveryAllocationThatFailsThrows)
{
    const JsonWork& w = GetParam();
    ASSERT_EQ(RunFailingAfter(-1, w.work), Outcome::Completed) << "the work itself is sound";
    long failures = 0;
    for (long succeeding = 0;; ++succeeding) {
        ASSERT_LT(succeeding, 100000) << "never completed";
        const Outcome outcome = RunFailingAfter(succeeding, w.work);
        ASSERT_NE(outcome, Outcome::FailedUnnoticed) << "allocation " << succeeding + 1 << " failed unnoticed";
        if (outcome == Outcome::Completed)
            break;
        ++failures;
    }
    EXPECT_GT(failures, 3) << "the work allocates several times";
}

INSTANTIATE_TEST_SUITE_P(Json, CheckedJsonTest, testing::ValuesIn(kWorks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
