// OnStrMessage: each JSON request checked and run by the function of its operation.
#include "request_dispatcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <openssl/crypto.h>

#include "answer_parser.h"
#include "charset.h"
#include "checked_json.h"
#include "command_layouts.h"
#include "command_table.h"
#include "device_list.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "password_hiding.h"
#include "request_encoders.h"
#include "trace.h"

// The dispatcher's lines carry the name of its one entry, whichever helper writes them.
#define KV_REQUEST_TRACE(...) ::kv::Trace(__FILE_NAME__, __LINE__, "OnStrMessage", __VA_ARGS__)

namespace kv {
namespace {

using Value = JsonValue;

// A reply that comes back as a request is dropped, and so is anything nested
// deeper than a callback calling back in would go.
constexpr int kMaxNesting = 4;

// The "status" of the registration and removal replies, and of the terminal
// status reply for a terminal nobody registered.
constexpr int32_t kListTaken = 0;
constexpr int32_t kListRefused = -1;  // no "terminals" array, or one not all registered
constexpr int32_t kStatusUnknownTerminal = -1;
thread_local int nesting = 0;

struct NestingGuard {
    NestingGuard() { ++nesting; }
    ~NestingGuard() { --nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

const Value* Find(const Value& object, const char* name)
{
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string_view Text(const Value& value)
{
    return {value.GetString(), value.GetStringLength()};
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts every string value to ISO-8859-9, walking without recursion so that
// a deeply nested text cannot exhaust the stack. False when a string holds a
// zero character or cannot be converted.
bool ConvertStrings(JsonDocument& doc)
{
    std::vector<Value*> pending{&doc};
    while (!pending.empty()) {
        Value* value = pending.back();
        pending.pop_back();
        if (value->IsString()) {
            const std::string_view text = Text(*value);
            if (text.find('\0') != std::string_view::npos)
                return false;
            if (IsAscii(text))
                continue;
            const ConvertedText iso = utf8_to_iso8859_9(value->GetString());
            if (!iso)
                return false;
            value->SetString(iso.get(), static_cast<rapidjson::SizeType>(std::strlen(iso.get())), doc.GetAllocator());
        } else if (value->IsObject()) {
            for (auto& member : value->GetObject())
                pending.push_back(&member.value);
        } else if (value->IsArray()) {
            for (auto& element : value->GetArray())
                pending.push_back(&element);
        }
    }
    return true;
}

// A "data" object with a member whose name says it is a password.
bool DataNamesPassword(const Value* data)
{
    if (!data || !data->IsObject())
        return false;
    return std::any_of(data->MemberBegin(), data->MemberEnd(),
                       [](const auto& member) { return NamesPassword(Text(member.name)); });
}

// The request as the trace line shows it: as received, except that a command
// whose data may hold a password shows the members the daemon reads, with its
// data hidden, and a text that is no request shows its passwords hidden;
// either way no longer than a trace line shows a text.
std::string ShownRequest(const JsonDocument& doc, bool parsed, const char* text)
{
    if (!parsed)
        return TracedText(PasswordsHidden(text));
    const Value* type = Find(doc, "type");
    const bool secret = (type && type->IsUint() && RequestCarriesPassword(type->GetUint())) ||
                        DataNamesPassword(Find(doc, "data"));
    if (!secret)
        return TracedText(text);
    return TracedText(JsonObjectText([&](auto& out) {
        for (const char* name : {"operation", "terminal", "type", "timeout"}) {
            const Value* member = Find(doc, name);
            if (member && (member->IsString() || member->IsInt64() || member->IsUint64())) {
                out.Key(name);
                member->Accept(out);
            }
        }
        out.Key("data");
        out.String(kHiddenValue);
    }));
}

std::string StatusOnly(int32_t status)
{
    return JsonObjectText([&](auto& out) {
        out.Key("status");
        out.Int(status);
    });
}

// Posts a reply of operations 1, 2, 5 and 6 (ISO-8859-9; UTF-8 once posted),
// with no lock held: the reply may reach an application callback.
void PostToClient(KvDaemon& daemon, const std::string& reply)
{
    std::string target;
    {
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        target = daemon.clientName == kDaemonEndpoint ? kClientEndpoint : daemon.clientName;
    }
    if (IsAscii(reply)) {
        KvIPC_PostMessage(target.c_str(), reply.c_str());
        return;
    }
    // Unconverted, the client could not read it: its wait ends without a reply.
    if (const ConvertedText utf8 = iso8859_9_to_utf8(reply.c_str()))
        KvIPC_PostMessage(target.c_str(), utf8.get());
}

// The elements that are terminal numbers, in order; anything else is skipped.
std::vector<std::string> TerminalNumbers(const Value& terminals)
{
    std::vector<std::string> numbers;
    for (const Value& number : terminals.GetArray()) {
        if (number.IsString() && IsTerminalNumber(Text(number)))
            numbers.emplace_back(Text(number));
    }
    return numbers;
}

void Register(KvDaemon& daemon, const Value& request, const char* endpoint)
{
    int32_t status = kListRefused;
    if (const Value* terminals = Find(request, "terminals"); terminals && terminals->IsArray()) {
        // Each text goes to the daemon, which refuses what it cannot register;
        // the reply says whether all of them were.
        std::vector<std::string> numbers;
        bool allTexts = true;
        for (const Value& number : terminals->GetArray()) {
            if (number.IsString())
                numbers.emplace_back(Text(number));
            else
                allTexts = false;
        }
        const bool allListed = daemon.addDevices(numbers);
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        daemon.clientName = endpoint;
        status = allTexts && allListed ? kListTaken : kListRefused;
    }
    if (const Value* ports = Find(request, "ports"); ports && ports->IsArray()) {
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        for (const Value& port : ports->GetArray()) {
            if (!port.IsString() || port.GetStringLength() == 0)
                continue;
            const std::string name(Text(port));
            if (std::find(daemon.portNames.begin(), daemon.portNames.end(), name) == daemon.portNames.end())
                daemon.portNames.push_back(name);
        }
    }
    PostToClient(daemon, StatusOnly(status));
}

void TerminalStatus(KvDaemon& daemon, const Value& request)
{
    const Value* terminal = Find(request, "terminal");
    if (!terminal || !terminal->IsString())
        return;
    int32_t status = kStatusUnknownTerminal;
    {
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        if (const KvDevice* device = daemon.findDevice(Text(*terminal)))
            status = device->status;
    }
    PostToClient(daemon, JsonObjectText([&](auto& out) {
                     out.Key("terminal");
                     out.String(terminal->GetString(), terminal->GetStringLength());
                     out.Key("status");
                     out.Int(status);
                 }));
}

void DeviceCommand(KvDaemon& daemon, const Value& request)
{
    const Value* typeMember = Find(request, "type");
    const Value* terminalMember = Find(request, "terminal");
    const Value* timeoutMember = Find(request, "timeout");
    const Value* data = Find(request, "data");
    const std::string terminal = terminalMember && terminalMember->IsString() ? std::string(Text(*terminalMember)) : "";
    // A "type" that is not a non-negative integer counts as above 48.
    const uint32_t type = !typeMember ? 0 : typeMember->IsUint() ? typeMember->GetUint() : kCommandTypeCount;
    const bool timeoutValid = !timeoutMember || timeoutMember->IsUint();
    const uint32_t timeout = timeoutMember && timeoutValid ? timeoutMember->GetUint() : 0;

    // Kept alive for the exchange, should the terminal be removed meanwhile;
    // no list lock is held while the register is waited for.
    std::shared_ptr<KvDevice> device;
    {
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        device = daemon.shareDevice(terminal);
        if (device && device->status != kDevicePaired)
            device.reset();
    }
    if (!device) {
        KV_REQUEST_TRACE("no paired device found.\n");
        daemon.sendResponse(StatusReply(terminal, kStatusNotPaired, kNotRegisteredText), terminal);
        return;
    }
    const CommandInfo* command = FindCommand(type);
    std::array<uint8_t, kMaxRequestPayload> payload{};
    EncodeResult encoded;
    if (command && timeoutValid)
        encoded = EncodeRequestPayload(type, data, payload);
    if (!command || !timeoutValid || !encoded.ok()) {
        if (command && !encoded.ok())
            KV_REQUEST_TRACE("Request refused: %s %s\n", EncodeFaultName(encoded.fault), encoded.member.c_str());
        KV_REQUEST_TRACE("Sending message is failed\n");
        OPENSSL_cleanse(payload.data(), payload.size());
        daemon.sendResponse(StatusReply(terminal, kStatusNotSent, kNotSentText), terminal);
        return;
    }
    const int result = device->KV_EX_SendEX(command->groupTag, command->dataTag,
                                            command->payloadLength > 0 ? payload.data() : nullptr,
                                            command->payloadLength, timeout);
    OPENSSL_cleanse(payload.data(), payload.size());
    if (result == kExchangeRefused) {
        KV_REQUEST_TRACE("Sending message is failed\n");
        daemon.sendResponse(StatusReply(terminal, kStatusNotSent, kNotSentText), terminal);
    } else if (result == kExchangeNoAnswer) {
        KV_REQUEST_TRACE("No response found\n");
        daemon.sendResponse(StatusReply(terminal, kStatusNoAnswer, kNoAnswerText), terminal);
    }
}

void Remove(KvDaemon& daemon, const Value& request)
{
    int32_t status = kListRefused;
    if (const Value* terminals = Find(request, "terminals"); terminals && terminals->IsArray()) {
        daemon.removeDevices(TerminalNumbers(*terminals));
        status = kListTaken;
    }
    PostToClient(daemon, StatusOnly(status));
}

void DeviceList(KvDaemon& daemon, const Value& request)
{
    const Value* statusType = Find(request, "statusType");
    if (!statusType || !statusType->IsInt()) {
        KV_REQUEST_TRACE("statusType missing\n");
        return;
    }
    PostToClient(daemon, DeviceListJson(daemon, statusType->GetInt()));
}

void FetchMessage(KvDaemon& daemon, const Value& request)
{
    const Value* terminal = Find(request, "terminal");
    if (!terminal || !terminal->IsString())
        return;
    if (const std::shared_ptr<KvDevice> device = daemon.shareDevice(Text(*terminal)))
        fetchQueuedResponse(*device);
}

}  // namespace

void OnStrMessage(KvDaemon& daemon, const char* endpoint, const char* text)
{
    endpoint = endpoint ? endpoint : "";
    text = text ? text : "";
    if (nesting >= kMaxNesting) {
        KV_REQUEST_TRACE("request nested %d deep, dropped\n", nesting);
        return;
    }
    const NestingGuard guard;

    JsonDocument doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text);
    const bool parsed = !doc.HasParseError() && doc.IsObject();
    KV_REQUEST_TRACE("from %s , str : %s\n", TracedText(endpoint).c_str(), ShownRequest(doc, parsed, text).c_str());
    if (!parsed || !ConvertStrings(doc)) {
        KV_REQUEST_TRACE("Json HasParseError\n");
        daemon.sendResponse(StatusReply("", kStatusNotSent, kNotSentText), "");
        return;
    }
    const Value* operation = Find(doc, "operation");
    if (!operation || !operation->IsInt())
        return;

    // Device events of the request reach the callback once it is done, with
    // no lock held; each operation takes listLock only for its look-ups and
    // changes, and posts its reply with none held.
    const EventHold events;
    switch (operation->GetInt()) {
    case kOperationRegister:
        Register(daemon, doc, endpoint);
        break;
    case kOperationTerminalStatus:
        TerminalStatus(daemon, doc);
        break;
    case kOperationDeviceCommand:
        DeviceCommand(daemon, doc);
        break;
    case kOperationDaemonVersion:
        // To the client side, where the asking request waits: the registered
        // client name is the daemon's own entry whenever the library registered.
        KvIPC_PostMessage(kClientEndpoint, JsonObjectText([](auto& out) {
                              out.Key("version");
                              out.String(kDaemonVersion);
                          }).c_str());
        break;
    case kOperationRemove:
        Remove(daemon, doc);
        break;
    case kOperationDeviceList:
        DeviceList(daemon, doc);
        break;
    case kOperationFetchMessage:
        FetchMessage(daemon, doc);
        break;
    default:
        break;
    }
}

void fetchQueuedResponse(KvDevice& device)
{
    KvDaemon& daemon = device.daemon();
    std::string reply;
    {
        // The session the answer is decrypted with must not change meanwhile.
        std::lock_guard guard(device.lock);
        std::array<uint8_t, kGmp3BufferSize> message{};
        {
            std::lock_guard<std::mutex> queueGuard(daemon.queueLock);
            if (device.queue.responses.empty())
                return;
            message = device.queue.responses.back().data;
            device.queue.responses.pop_back();
        }
        reply = DaemonReplyOf(device, message);
    }
    daemon.sendResponse(reply, device.serial);
}

}  // namespace kv
