// Comparing JSON texts member by member in tests.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace kvtest {

// Each member of `expected` (a JSON object) is in `actual` with the same value.
inline void ExpectMembers(const std::string& actual, const std::string& expected)
{
    rapidjson::Document a, e;
    a.Parse(actual.c_str());
    e.Parse(expected.c_str());
    ASSERT_FALSE(e.HasParseError()) << "expected: " << expected;
    ASSERT_TRUE(!a.HasParseError() && a.IsObject()) << "answer members: " << actual;
    for (const auto& m : e.GetObject()) {
        const auto found = a.FindMember(m.name);
        if (found == a.MemberEnd()) {
            ADD_FAILURE() << "no member " << m.name.GetString() << " in " << actual;
            continue;
        }
        if (found->value != m.value) {
            rapidjson::StringBuffer want, got;
            rapidjson::Writer<rapidjson::StringBuffer> w1(want), w2(got);
            m.value.Accept(w1);
            found->value.Accept(w2);
            ADD_FAILURE() << m.name.GetString() << ": " << got.GetString() << ", expected " << want.GetString();
        }
    }
}

}  // namespace kvtest
