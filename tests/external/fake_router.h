// A message router for tests of the JSON command interface: it records what
// the requests hand it and answers with a scripted reply.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_request.h"

namespace kvtest {

class FakeRouter {
public:
    struct Call {
        std::string endpoint;
        std::string text;
        int32_t tries;  // -100 for a post
    };

    // The reply the next requests get; none makes them give up with -1.
    std::optional<std::string> reply;

    FakeRouter()
    {
        port_.request = [this](const char* from, const char* text, std::string& out, int32_t tries) -> int32_t {
            calls_.push_back({from, text, tries});
            if (!reply || reply->empty())
                return -1;
            out = *reply;
            return static_cast<int32_t>(out.size());
        };
        port_.post = [this](const char* target, const char* text) {
            calls_.push_back({target, text, kPosted});
            return 0;
        };
    }
    FakeRouter(const FakeRouter&) = delete;
    FakeRouter& operator=(const FakeRouter&) = delete;

    static constexpr int32_t kPosted = -100;

    const kv::RouterPort& port() const { return port_; }
    const std::vector<Call>& calls() const { return calls_; }
    // The text of the one call made, or a note saying how many there were.
    std::string only() const
    {
        return calls_.size() == 1 ? calls_[0].text : "<" + std::to_string(calls_.size()) + " calls>";
    }

private:
    kv::RouterPort port_;
    std::vector<Call> calls_;
};

}  // namespace kvtest
