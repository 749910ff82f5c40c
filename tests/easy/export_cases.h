// Tables of register-command exports, shared by the families' tests: each
// export called with arguments it takes (and the command it must send), and
// calls it must refuse (with their codes, nothing sent). The tests over the
// tables are in export_cases_test.cpp; each family's test file instantiates
// them with its own rows.
#pragma once

#include <cstdint>
#include <string>

#include "command_table.h"
#include "easy_fixture.h"

namespace kvtest {

constexpr const char* kOkReply = R"({"terminal Seri no":"QR0000000001","status":0,"response":"OK"})";

struct ExportCase {
    const char* name;
    int (*call)(const char* terminal);
    kv::CommandType type;  // of the (first) command sent
    const char* data;      // its "data" members as compact JSON; "" for none
    uint32_t waitMs = 10000;
    int replySize = 2048;  // 0: posted without a reply buffer
};

struct RefusalCase {
    const char* name;
    int (*call)(const char* terminal);
    int expected;
};

class ExportTest : public EasyTest, public testing::WithParamInterface<ExportCase> {};
class RefusalTest : public EasyTest, public testing::WithParamInterface<RefusalCase> {};

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

}  // namespace kvtest

#define KV_EXPORT_CASES(prefix, cases) \
    INSTANTIATE_TEST_SUITE_P(prefix, ExportTest, testing::ValuesIn(cases), kvtest::CaseName<kvtest::ExportCase>)
#define KV_REFUSAL_CASES(prefix, cases) \
    INSTANTIATE_TEST_SUITE_P(prefix, RefusalTest, testing::ValuesIn(cases), kvtest::CaseName<kvtest::RefusalCase>)
