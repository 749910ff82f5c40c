// A paired virtual register that answers from its model, driven from the
// host's side: requests built from "data" members by the daemon's encoders,
// answers decoded by the daemon's decoders.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "command_layouts.h"
#include "command_table.h"
#include "hex.h"
#include "json_members.h"
#include "model_command_rows.h"
#include "register_fixture.h"
#include "register_model.h"
#include "request_encoders.h"

namespace kvtest {

struct ModelReply {
    std::string code;     // the response code, "" when no answer came
    std::string members;  // the decoded data members, "" without data
};

class ModelTest : public RegisterTest {
public:
    void StartModel(kv::ModelOptions options = {})
    {
        kv::RegisterOptions registerOptions;
        registerOptions.clock = [] { return kModelClock; };
        StartRegister(registerOptions);
        model = kv::InstallStandardModel(*reg, std::move(options));
        ASSERT_TRUE(host->Pair());
    }

    ModelReply SendPayload(kv::CommandType type, const Bytes& payload)
    {
        const Bytes answer = host->Exchange(host->CommandMessage(type, pon++, payload));
        return {ReadAnswer(answer).code, DecodeAnswerMembers(host->keys, answer)};
    }

    // The payload of `data` as the daemon encodes it.
    static Bytes Payload(kv::CommandType type, const std::string& data)
    {
        kv::JsonDocument doc;
        doc.Parse(data.c_str());
        Bytes payload(kv::kMaxRequestPayload);
        const kv::EncodeResult encoded = kv::EncodeRequestPayload(kv::ToUnderlying(type), &doc, payload);
        EXPECT_TRUE(encoded.ok()) << "type " << int{kv::ToUnderlying(type)} << ": "
                                  << kv::EncodeFaultName(encoded.fault) << " " << encoded.member;
        payload.resize(kv::FindCommand(kv::ToUnderlying(type))->payloadLength);
        return payload;
    }

    ModelReply Send(kv::CommandType type, const std::string& data = "{}")
    {
        return SendPayload(type, Payload(type, data));
    }

    // Sends and expects the code (and, when given, the members).
    void Expect(kv::CommandType type, const std::string& data, kv::ResponseCode code, const std::string& members = {})
    {
        SCOPED_TRACE("type " + std::to_string(kv::ToUnderlying(type)) + " " + data.substr(0, 120));
        const ModelReply reply = Send(type, data);
        EXPECT_EQ(reply.code, kv::CodeDigits(code));
        if (!members.empty())
            ExpectMembers(reply.members, members);
        else
            EXPECT_EQ(reply.members, "") << "an answer without data";
    }

    ScopedTimeZone utc{"UTC"};  // the register's dates and times are local ones
    std::shared_ptr<kv::RegisterModel> model;
    int32_t pon = 100;
};

}  // namespace kvtest
