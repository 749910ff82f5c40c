// An environment for tests of the easy API: a small stand-in for the JSON
// command interface and the daemon behind it (terminals with their states,
// scripted replies), which records every command with its type, wait, reply
// buffer and "data" members, and keeps the workers until the test runs them.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "command_request.h"
#include "command_table.h"
#include "easy_environment.h"

namespace kvtest {

// A queued reply that the interface answers with 0 bytes and an empty buffer.
constexpr const char* kEmptyReply = "<empty>";

class FakeTransport : public kv::easy::EasyEnvironment {
public:
    struct Command {
        std::string terminal;
        kv::CommandType type;  // the easy rows send named types only
        uint32_t waitMs;
        int replySize;  // 0: sent without a reply buffer
        std::string data;  // the request's "data" members as JSON, "" without
    };

    // The daemon's terminals in registration order, with their states.
    std::vector<std::string> terminals;
    std::map<std::string, int> states;
    // Replies of the next commands, in order; none left: no reply (-1).
    // kEmptyReply: an empty one.
    std::deque<std::string> replies;
    // Takes the place of the device list the terminals give.
    std::optional<std::string> deviceListReply;
    // What KV_External_GetMessage hands out once.
    std::string queuedMessage;
    // Insertions and removals the daemon refuses; a registration it refuses.
    bool refuseChanges = false;
    bool refuseRegistration = false;
    // The most terminals the daemon holds: one more is left out, and a
    // registration that left one out answers -1, like the daemon's.
    std::size_t room = 64;
    bool failWorkerStart = false;
    // The interface call ("SendCommand", "RegisterDevices", ...) in which an
    // allocation fails: it throws std::bad_alloc.
    std::string failAllocationIn;
    // Called inside each command, while it is in flight; and as it returns,
    // its reply written.
    std::function<void()> duringCommand;
    std::function<void()> afterCommand;

    std::vector<Command> commands;
    std::vector<std::string> registrations;  // "register ...", "insert ...", "remove ..."
    int connectionsOpened = 0;
    message_callback onMessage = nullptr;
    ready_callback onReady = nullptr;
    std::vector<std::string> fetchedFor;  // terminals whose message was fetched
    std::deque<std::function<void()>> workers;
    std::vector<std::chrono::microseconds> sleeps;
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};

    void Pair(const std::string& terminal) { Add(terminal, 4); }
    void Add(const std::string& terminal, int state)
    {
        if (std::find(terminals.begin(), terminals.end(), terminal) == terminals.end())
            terminals.push_back(terminal);
        states[terminal] = state;
    }

    // Runs the workers started so far; how many ran.
    int RunWorkers()
    {
        int n = 0;
        while (!workers.empty()) {
            auto work = std::move(workers.front());
            workers.pop_front();
            work();
            ++n;
        }
        return n;
    }

    int OpenConnection() override
    {
        FailAllocation("OpenConnection");
        ++connectionsOpened;
        return 0;
    }
    int RegisterDevices(const char* text) override
    {
        FailAllocation("RegisterDevices");
        registrations.push_back(std::string("register ") + text);
        if (refuseRegistration)
            return -1;
        bool all = true;
        for (const std::string& t : Listed(text, "terminals"))
            all = Hold(t, states.count(t) ? states[t] : 1) && all;
        return all ? 0 : -1;
    }
    int InsertDevices(const char* text) override
    {
        FailAllocation("InsertDevices");
        registrations.push_back(std::string("insert ") + text);
        bool all = true;
        if (!refuseChanges) {
            for (const std::string& t : Listed(text, "terminals"))
                all = Hold(t, 1) && all;
        }
        return all ? 0 : -1;
    }
    int RemoveDevices(const char* text) override
    {
        FailAllocation("RemoveDevices");
        registrations.push_back(std::string("remove ") + text);
        if (!refuseChanges) {
            for (const std::string& t : Listed(text, "terminals")) {
                std::erase(terminals, t);
                states.erase(t);
            }
        }
        return 0;
    }
    int GetDeviceStatus(const char* terminal) override
    {
        FailAllocation("GetDeviceStatus");
        const auto found = terminal != nullptr ? states.find(terminal) : states.end();
        return found != states.end() ? found->second : -1;
    }
    int GetDeviceList(char* buffer, int status) override
    {
        FailAllocation("GetDeviceList");
        std::string list = deviceListReply ? *deviceListReply : DeviceList(status);
        list.resize(std::min<std::size_t>(list.size(), 2047));
        std::memset(buffer, 0, 2048);
        std::memcpy(buffer, list.data(), list.size());
        return 0;
    }
    void SetCallBack(message_callback message, ready_callback ready) override
    {
        onMessage = message;
        onReady = ready;
    }
    int SendCommand(const char* terminal, int type, const void* record, char* reply, int replySize,
                    uint32_t waitMs) override
    {
        FailAllocation("SendCommand");
        const int now = ++inFlight;
        for (int most = mostInFlight.load(); now > most && !mostInFlight.compare_exchange_weak(most, now);) {
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            commands.push_back({terminal != nullptr ? terminal : "", static_cast<kv::CommandType>(type), waitMs,
                                reply ? replySize : 0, DataOf(terminal, type, record)});
        }
        if (duringCommand)
            duringCommand();
        const int result = Answer(reply, replySize);
        --inFlight;
        if (afterCommand)
            afterCommand();
        return result;
    }
    int GetMessage(const char* terminal, char* buffer, int size) override
    {
        FailAllocation("GetMessage");
        fetchedFor.push_back(terminal);
        if (!queuedMessage.empty()) {
            std::snprintf(buffer, static_cast<std::size_t>(size), "%s", queuedMessage.c_str());
            queuedMessage.clear();
        }
        return 0;
    }
    bool StartWorker(std::function<void()> work) override
    {
        FailAllocation("StartWorker");
        if (failWorkerStart)
            return false;
        workers.push_back(std::move(work));
        return true;
    }
    void Sleep(std::chrono::microseconds duration) override { sleeps.push_back(duration); }

private:
    // Add within the room; false for a terminal left out.
    bool Hold(const std::string& terminal, int state)
    {
        const bool known = std::find(terminals.begin(), terminals.end(), terminal) != terminals.end();
        if (!known && terminals.size() >= room)
            return false;
        Add(terminal, state);
        return true;
    }

    void FailAllocation(const char* call) const
    {
        if (failAllocationIn == call)
            throw std::bad_alloc();
    }

    static std::vector<std::string> Listed(const char* text, const char* member)
    {
        std::vector<std::string> out;
        rapidjson::Document d;
        d.Parse(text);
        if (!d.HasParseError() && d.IsObject() && d.HasMember(member) && d[member].IsArray()) {
            for (const auto& v : d[member].GetArray())
                out.emplace_back(v.GetString());
        }
        return out;
    }

    std::string DeviceList(int status) const
    {
        static const std::map<int, std::string> kNames = {
            {0, "devices"}, {1, "DISCONNECTED"}, {2, "CONNECTED"}, {4, "PAIRED"}};
        std::string list = "{\"statusType\":" + std::to_string(status);
        const auto name = kNames.find(status);
        if (name == kNames.end())
            return list + "}";
        list += ",\"" + name->second + "\":[";
        bool first = true;
        for (const std::string& t : terminals) {
            if (status != 0 && states.at(t) != status)
                continue;
            list += (first ? "\"" : ",\"") + t + "\"";
            first = false;
        }
        return list + "]}";
    }

    static std::string DataOf(const char* terminal, int type, const void* record)
    {
        const std::optional<std::string> request = kv::CommandRequestText(terminal, type, record, 0);
        if (!request)
            return "<refused>";
        rapidjson::Document d;
        d.Parse(request->c_str());
        if (!d.HasMember("data"))
            return "";
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        d["data"].Accept(writer);
        return out.GetString();
    }

    // As KV_External_SendCommand answers: the reply's length, or its status
    // when negative; -1 (buffer zeroed) without a reply; 0 without a buffer.
    int Answer(char* reply, int replySize)
    {
        if (reply == nullptr)
            return 0;
        std::string text;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!replies.empty()) {
                text = replies.front();
                replies.pop_front();
            }
        }
        std::memset(reply, 0, static_cast<std::size_t>(replySize));
        if (text.empty())
            return -1;
        if (text == kEmptyReply)
            return 0;
        text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(replySize) - 1));
        std::memcpy(reply, text.data(), text.size());
        rapidjson::Document d;
        d.Parse(text.c_str());
        if (!d.HasParseError() && d.IsObject() && d.HasMember("status") && d["status"].IsInt() &&
            d["status"].GetInt() < 0)
            return d["status"].GetInt();
        return static_cast<int>(text.size());
    }

    std::mutex mutex_;
};

}  // namespace kvtest
