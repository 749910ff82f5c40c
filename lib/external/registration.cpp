// Registration texts read and checked, and their terminals and ports given to the daemon.
#include "registration.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "charset.h"
#include "checked_json.h"
#include "kv_daemon.h"
#include "kv_device.h"

namespace kv {

static_assert(kMostRegisteredTerminals == KvDaemon::kMaxDevices);

namespace {

// A member that is absent gives an empty list; one that is present must be an
// array of texts that each pass `valid`.
template <typename Valid>
bool ReadList(const JsonValue& object, const char* name, bool& present, std::vector<std::string>& out, Valid valid)
{
    const auto it = object.FindMember(name);
    present = it != object.MemberEnd();
    if (!present)
        return true;
    if (!it->value.IsArray())
        return false;
    for (const JsonValue& element : it->value.GetArray()) {
        if (!element.IsString())
            return false;
        const std::string_view text(element.GetString(), element.GetStringLength());
        if (!valid(text))
            return false;
        out.emplace_back(text);
    }
    return true;
}

}  // namespace

bool IsRegistrableTerminal(std::string_view terminal)
{
    // Anything else could never name the terminal of a frame; it would only
    // take one of the daemon's device slots.
    return IsTerminalNumber(terminal);
}

bool IsRegistrablePort(std::string_view port)
{
    return !port.empty() && port.find('\0') == std::string_view::npos && IsUtf8(port);
}

std::optional<Registration> ParseRegistration(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    JsonDocument doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text);
    if (doc.HasParseError() || !doc.IsObject())
        return std::nullopt;
    Registration r;
    const bool ok = ReadList(doc, "terminals", r.hasTerminals, r.terminals, IsRegistrableTerminal) &&
                    ReadList(doc, "ports", r.hasPorts, r.ports, IsRegistrablePort);
    if (!ok)
        return std::nullopt;
    return r;
}

void SetClientApiVersion(KvDaemon& daemon)
{
    std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
    daemon.apiVersion = kClientApiVersion;
}

void AddPorts(KvDaemon& daemon, const std::vector<std::string>& ports)
{
    for (const std::string& port : ports) {
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        if (std::find(daemon.portNames.begin(), daemon.portNames.end(), port) != daemon.portNames.end()) {
            std::printf("already exist\n");
            continue;
        }
        daemon.portNames.push_back(port);
    }
}

}  // namespace kv
