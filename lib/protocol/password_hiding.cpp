// The values of password members in JSON texts replaced by "***", walked without recursion.
#include "password_hiding.h"

#include <utility>
#include <vector>

#include "checked_json.h"

namespace kv {
namespace {

// Deeper than any reply or request of the system goes; also the bound of the
// writer's recursion.
constexpr int kMaxDepth = 64;

}  // namespace

bool NamesPassword(std::string_view text)
{
    return text.find("password") != std::string_view::npos;
}

std::string PasswordsHidden(std::string_view text)
{
    if (!NamesPassword(text))
        return std::string(text);
    JsonDocument doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError())
        return kHiddenValue;
    // Walked without recursion, so that no text can exhaust the stack.
    std::vector<std::pair<JsonValue*, int>> pending{{&doc, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (depth > kMaxDepth)
            return kHiddenValue;
        if (value->IsObject()) {
            for (auto& member : value->GetObject()) {
                if (NamesPassword({member.name.GetString(), member.name.GetStringLength()}))
                    member.value.SetString(rapidjson::StringRef(kHiddenValue));
                else
                    pending.emplace_back(&member.value, depth + 1);
            }
        } else if (value->IsArray()) {
            for (auto& element : value->GetArray())
                pending.emplace_back(&element, depth + 1);
        }
    }
    JsonStringBuffer shown;
    JsonWriter out(shown);
    doc.Accept(out);
    return {shown.GetString(), shown.GetSize()};
}

}  // namespace kv
