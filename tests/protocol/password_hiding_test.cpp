// Passwords hidden in JSON texts: the value of every member that names one,
// wherever it sits, and nothing else of the text changed.
#include "password_hiding.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct HidingCase {
    const char* name;
    const char* text;
    const char* shown;
};

// Any value of a password member, whether number, object or string, becomes the string "***". Text
// that cannot be parsed, or that has text after the JSON, and names a password becomes "***"
// whole. Text with no password is returned as given, even if it is not JSON.
constexpr HidingCase kHidingCases[] = {
    {"NoPassword", R"({"status":0,"response":"OK","change":12.5})", R"({"status":0,"response":"OK","change":12.5})"},
    {"NoPasswordNotEvenJson", "not json {", "not json {"},
    {"CashierAnswer",
     R"({"cashierId":2,"descr":"AYŞE","password":"8642","isactive":1,"status":0,"response":"OK"})",
     R"({"cashierId":2,"descr":"AYŞE","password":"***","isactive":1,"status":0,"response":"OK"})"},
    {"NumberAndNestedNames",
     R"({"data":{"old password":123456,"new password":654321,"id":7},"list":[{"password":{"a":1}}]})",
     R"({"data":{"old password":"***","new password":"***","id":7},"list":[{"password":"***"}]})"},
    // Only member names count: a text that merely mentions one stays.
    {"WordInAValue", R"({"response":"password\u0020wrong","n":[1,2]})", R"({"response":"password wrong","n":[1,2]})"},
    {"EscapesKept", R"({"password":"x","t":"a\"b\\c\n"})", R"({"password":"***","t":"a\"b\\c\n"})"},
    {"UnparsableWithAPassword", R"({"password":"8642")", "***"},
    {"TrailingTextWithAPassword", R"({"password":"8642"} x)", "***"},
};

class PasswordHidingTest : public ::testing::TestWithParam<HidingCase> {};

TEST_P(PasswordHidingTest, ShowsTheTextWithItsPasswordsHidden)
{
    EXPECT_EQ(kv::PasswordsHidden(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordHidingTest, ::testing::ValuesIn(kHidingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordHiding, ATextNestedTooDeepToWalkIsHiddenWhole)
{
    // At 100000 levels the text is too deep to walk and is hidden whole. At 60 levels it is walked
    // and only the value is replaced.
    const std::string deep = std::string(100000, '[') + R"({"password":"8642"})" + std::string(100000, ']');
    EXPECT_EQ(kv::PasswordsHidden(deep), "***");
    const std::string shallow = std::string(60, '[') + R"({"password":"8642"})" + std::string(60, ']');
    EXPECT_EQ(kv::PasswordsHidden(shallow), std::string(60, '[') + R"({"password":"***"})" + std::string(60, ']'));
}

}  // namespace
