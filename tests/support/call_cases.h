// Tables of calls and what each must give, run as one parameterised test with
// a case per row, named by the row (the uncalled facilities of each layer).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kvtest {

template <typename Result, typename Expected = Result>
struct CallCase {
    const char* name;
    Result (*call)();
    Expected expected;
};

template <typename Result, typename Expected = Result>
class CallCases : public testing::TestWithParam<CallCase<Result, Expected>> {};

}  // namespace kvtest

// Runs each row of `cases` as prefix/suite.GivesItsResult/<row name>; suite is
// a kvtest::CallCases of the rows' types.
#define KV_CALL_CASES(prefix, suite, cases)                                        \
    TEST_P(suite, GivesItsResult)                                                  \
    {                                                                              \
        EXPECT_EQ(GetParam().call(), GetParam().expected);                         \
    }                                                                              \
    INSTANTIATE_TEST_SUITE_P(prefix, suite, testing::ValuesIn(cases),              \
                             [](const auto& info) { return std::string(info.param.name); })
