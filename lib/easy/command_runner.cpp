// The steps of the command pattern that do not depend on an export's types:
// the send with its wait, the raw-reply print and the reading of the reply.
#include "command_runner.h"

#include <cstdio>

#include "command_data.h"
#include "common.h"
#include "easy_log.h"

namespace kv::easy {
namespace {

// The asynchronous card payment always waits this fixed 10000 ms, apart from the payment wait that
// can be set.
constexpr uint32_t kCardPaymentWaitMs = 10000;

// Converts the shape's wait into the milliseconds that send_command takes; Wait::Command, and any
// value outside the three named ones, fall through to the command wait.
uint32_t WaitMs(Wait wait)
{
    switch (wait) {
    case Wait::Payment:
        return PaymentWaitMs();
    case Wait::CardPayment:
        return kCardPaymentWaitMs;
    case Wait::Command:
        break;
    }
    return CommandWaitMs();
}

// A null label prints nothing; RawReply::Stderr goes to standard error, and the last argument
// chooses the short "JSON:" form for StdoutShort.
void Print(const CommandShape& shape, const ReplyText& reply)
{
    if (shape.label == nullptr)
        return;
    PrintRawReply(shape.print == RawReply::Stderr ? stderr : stdout, shape.label, reply.c_str(),
                  shape.print == RawReply::StdoutShort);
}

}  // namespace

int CheckRecordTexts(CommandType commandType, const void* record)
{
    // Turns the UTF-8 test of the record's texts into 0 or KV_ERROR_JSON_PARSE, so a nonzero
    // result can be returned as the export's result unchanged.
    return RecordTextsAreUtf8(ToUnderlying(commandType), record) ? 0 : KV_ERROR_JSON_PARSE;
}

std::optional<int> Send(const CommandShape& shape, const char* terminal, const void* record, ReplyText& reply)
{
    if (const int refused = CheckRecordTexts(shape.type, record))
        return refused;
    const int sent = send_command(terminal, shape.type, record, reply.data(), reply.size(), WaitMs(shape.wait));
    if (sent == -1)
        return KV_ERROR_SEND_FAILED;
    // Results of the send other than -1 and KV_ERROR_SERVICE_NOT_READY, including other negative
    // codes, fall through and leave the reply to be read.
    if (sent == KV_ERROR_SERVICE_NOT_READY)
        return sent;
    // The interface copies at most size - 1 bytes; the last one stays zero.
    reply.data()[reply.size() - 1] = '\0';
    // Printing comes after the forced terminator, so Print always reads a terminated string.
    Print(shape, reply);
    return std::nullopt;
}

int Post(const CommandShape& shape, const char* terminal, const void* record)
{
    if (const int refused = CheckRecordTexts(shape.type, record))
        return refused;
    const int sent = send_command(terminal, shape.type, record, nullptr, 0, WaitMs(shape.wait));
    // There is no buffer and no reply to read, so the send wrapper's own result is the export's
    // result, with only -1 mapped.
    return sent == -1 ? KV_ERROR_SEND_FAILED : sent;
}

int ReadRecorded(const CommandShape& shape, const char* terminal, const ReplyText& reply)
{
    // With emptyCheck an empty reply (first byte zero) gives -1 here; without it the recorder
    // reads "" and finds no status.
    if (shape.emptyCheck && reply.empty())
        return KV_ERROR_GENERIC;
    return record_command_status(terminal, reply.c_str());
}

int ReadParsed(const CommandShape& shape, const char* terminal, const ReplyText& reply, void* working,
               std::size_t workingSize)
{
    if (shape.emptyCheck && reply.empty())
        return KV_ERROR_GENERIC;
    const int parsed =
        parse_command_response(terminal, reply.c_str(), shape.type, shape.queryKind, working, workingSize, nullptr);
    // A result of 0 passes through, and so does any failure when the shape says Unchanged;
    // otherwise a failure such as -5 becomes KV_ERROR_GENERIC.
    if (parsed == 0 || shape.onParseFailure == ParseFailure::Unchanged)
        return parsed;
    return KV_ERROR_GENERIC;
}

bool PutId(int id, int32_t& field)
{
    if (id < 0)
        return false;
    field = id;
    return true;
}

bool PutScaled(double value, int32_t factor, int32_t& field)
{
    // NaN fails every comparison, so this form refuses it together with negative values; a refused
    // value leaves field as it was.
    if (!(value >= 0))
        return false;  // negative, or NaN
    const std::optional<int32_t> scaled = ScaleRounded(value, factor);
    if (!scaled)
        return false;
    field = *scaled;
    return true;
}

}  // namespace kv::easy
