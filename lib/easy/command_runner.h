// The command pattern of the register-command exports, run from one constant
// description per export: paired check, argument checks, the zeroed and
// filled argument record, the send with its reply buffer and wait, the
// raw-reply print, and the reading of the reply.
//
// Writing an export: a struct of its arguments, one constexpr row, one call.
//
//   struct ItemVoidIn { const char* descr; double price; int section; double qty; };
//   constexpr Command<ItemVoidIn, item_void_args> kItemVoid{
//       .shape = {.label = "KV_print_item_void", .type = CommandType::VoidItem},  // recorded reply
//       .checks = {{TextOver<&ItemVoidIn::descr, 24>, KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
//                  {SectionOutside<&ItemVoidIn::section>, KV_ERROR_PRODUCT_ITEM_INVALID_SECTION}},
//       .fill = [](const ItemVoidIn& in, item_void_args& r) {       // false: refused with -1
//           CopyFixed(r.descr, sizeof r.descr, in.descr);
//           r.section = in.section;
//           return PutQuantity(in.qty, r.qty) && PutMoney(in.price, r.price);
//       },
//   };
//   KV_EXPORT int KV_print_item_void(const char* t, const char* descr, int, double price, int section, double qty)
//   {
//       return RunCommand(kItemVoid, t, ItemVoidIn{descr, price, section, qty});
//   }
//
// The checks run in order after the paired check; the first that holds is
// the result and nothing is sent. CommandShape says the rest: the reply
// buffer (a reply that may run long, as the daily data, takes a larger
// .replySize), the wait, where the raw reply is printed (a null label prints
// nothing), the empty-reply check, when the caller's record is cleared and
// what a parser failure gives.
//
// A parsed reply names the parser's record for the command type (Reply) and
// the caller's record (Out); deliver turns the one into the other on success
// (its result is the export's, so it may also send a follow-up command):
//
//   constexpr Command<IdIn, read_vat_args, vat_reply, double> kGetVatRate{
//       .shape = {.label = "KV_get_vat_table", .type = CommandType::ReadVat, .reply = ReplyMode::Parsed},
//       .fill = [](const IdIn& in, read_vat_args& r) { return PutId(in.id, r.vatid); },
//       .deliver = [](const char*, const vat_reply& v, double& out) { out = v.vatRate / 100.0; return 0; },
//   };
//   ... return RunCommand(kGetVatRate, terminal, IdIn{id}, rate);
//
// A parsed row refuses a null caller's record with -1 after the checks.
// A text of the record that is no UTF-8 is refused with KV_ERROR_JSON_PARSE
// before anything is sent (Send and Post check every record), and memory
// running out anywhere in the command gives KV_ERROR_MEMORY.
// Data queries (CommandType::DataQuery) are DataQuery rows: no filler,
// .shape.queryKind is sent as "index" and read by the parser, the QueryParams
// go as param1-param4:
//
//   constexpr DataQuery<TPluSaleRecord, TPluSaleRecord> kPluSale{
//       .shape = {.label = "...", .type = CommandType::DataQuery, .reply = ReplyMode::Parsed,
//                 .queryKind = kQueryPluSale, .clear = Clear::AfterSend},
//       .deliver = CopyWhole<TPluSaleRecord>};
//   ... return RunCommand(kPluSale, terminal, QueryParams{.param1 = plu}, record);
//
// (RecordQuery<TPluSaleRecord>("...", kQueryPluSale) makes that row.) A query
// row with an input of its own (Command<In, data_query_args, ...>) gets
// "index" likewise and fills the parameters itself.
// CS_KV_ getters over a plain export: CsFromPlain. Exports that read their
// reply in their own way use Send and ReadParsed/ReadRecorded directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "KvExternalEasy.h"
#include "easy_context.h"
#include "easy_guard.h"
#include "protocol.h"
#include "reply_parser.h"
#include "scaled_numbers.h"

namespace kv::easy {

enum class ReplyMode : uint8_t {
    Recorded,  // the reply recorder's result
    Parsed,    // the reply parser into Reply, then deliver into the caller's Out
    None,      // sent without a reply buffer: the send wrapper's result (0 once posted)
};

enum class Wait : uint8_t {
    Command,      // the command wait (10 s)
    Payment,      // the payment wait (KV_set_payment_timeout, 120 s at first)
    CardPayment,  // the asynchronous card payment's own 10 s
};

// Where the raw reply is printed: "<label> JSON RESPONSE: <reply>" on
// standard output or standard error, or "<label> JSON: <reply>" on standard
// output.
enum class RawReply : uint8_t { Stdout, Stderr, StdoutShort };

// When the caller's record is zeroed.
enum class Clear : uint8_t {
    Never,
    BeforeSend,  // after the checks, before the command goes out
    AfterSend,   // once the send wrapper answered, before the empty-reply check
    OnSuccess,   // only once the parser succeeded, before deliver
};

// What a parser failure gives: -1, or the parser's result as it is (the
// negated register status, a negative count of missing members, +1).
enum class ParseFailure : uint8_t { Generic, Unchanged };

struct CommandShape {
    const char* label = nullptr;  // raw-reply label; null: nothing printed
    CommandType type = CommandType::SellItem;
    ReplyMode reply = ReplyMode::Recorded;
    bool emptyCheck = true;  // an empty reply gives -1 (else the reader runs on it: +1)
    int queryKind = -1;      // the parser's query kind (data query); 0 for the header line
    int replySize = kReplyBufferSize;
    Wait wait = Wait::Command;
    RawReply print = RawReply::Stdout;
    Clear clear = Clear::Never;
    ParseFailure onParseFailure = ParseFailure::Generic;
};

// A command without an argument record; one whose record has no members but
// must be there (sent as "data": {}); the parsed-nothing of recorded commands.
struct NoRecord {};
struct EmptyData {};
struct NoReply {};
struct NoInput {};

template <typename In>
struct Check {
    bool (*fails)(const In&) = nullptr;
    int code = KV_ERROR_GENERIC;
};

constexpr std::size_t kMaxChecks = 4;

template <typename In, typename Record = NoRecord, typename Reply = NoReply, typename Out = NoReply>
struct Command {
    CommandShape shape;
    Check<In> checks[kMaxChecks] = {};
    bool (*fill)(const In&, Record&) = nullptr;
    int (*deliver)(const char* terminal, const Reply&, Out&) = nullptr;
};

// Parameters of a data query after its kind.
struct QueryParams {
    int32_t param1 = 0, param2 = 0, param3 = 0, param4 = 0;
};
template <typename Reply, typename Out>
using DataQuery = Command<QueryParams, data_query_args, Reply, Out>;

// The reply of one command as the send wrapper left it.
class ReplyText {
public:
    explicit ReplyText(int size) : bytes_(static_cast<std::size_t>(size > 0 ? size : 1), '\0') {}
    char* data() { return bytes_.data(); }
    const char* c_str() const { return bytes_.data(); }
    int size() const { return static_cast<int>(bytes_.size()); }
    bool empty() const { return bytes_[0] == '\0'; }

private:
    std::vector<char> bytes_;
};

// KV_ERROR_JSON_PARSE when a text of the command's record is no UTF-8, else
// 0. The service cannot read a request that carries such a text and refuses
// it whole, so it is refused here, before anything is sent, with a result
// that says the text is wrong rather than "try again". A last character cut
// short is left out when the record is sent, as always, and is no refusal.
int CheckRecordTexts(CommandType commandType, const void* record);

// Sends the command (a null record for none) into the reply with the shape's
// wait and prints the raw reply. Nothing when a reply is there to read (it
// may be empty); otherwise the export's result at once: CheckRecordTexts'
// refusal, with nothing sent; KV_ERROR_SEND_FAILED when the send wrapper
// answers -1, KV_ERROR_SERVICE_NOT_READY before the service is started.
std::optional<int> Send(const CommandShape& shape, const char* terminal, const void* record, ReplyText& reply);
// A command without a reply buffer: CheckRecordTexts' refusal, or the send
// wrapper's result, -1 as KV_ERROR_SEND_FAILED.
int Post(const CommandShape& shape, const char* terminal, const void* record);
// The shape's reading of a reply: the empty check, then the recorder; the
// empty check, then the parser into working (its size at least the parser's
// record for the type), its failure as the shape says.
int ReadRecorded(const CommandShape& shape, const char* terminal, const ReplyText& reply);
int ReadParsed(const CommandShape& shape, const char* terminal, const ReplyText& reply, void* working,
               std::size_t workingSize);

template <typename T>
void Zero(T& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

// The steps of RunCommand.

// The paired check, then the row's checks in order: the first that holds, or 0.
template <typename In, typename Record, typename Reply, typename Out>
int Refusal(const Command<In, Record, Reply, Out>& c, const char* terminal, const In& in)
{
    if (KV_is_device_paired(terminal) == 0)
        return KV_ERROR_DEVICE_NOT_PAIRED;
    for (const Check<In>& check : c.checks) {
        if (check.fails != nullptr && check.fails(in))
            return check.code;
    }
    return 0;
}

// The row's argument record, zeroed and filled (a data query's kind and
// parameters too); false when the filler refuses.
template <typename In, typename Record, typename Reply, typename Out>
bool FillRecord(const Command<In, Record, Reply, Out>& c, const In& in, Record& record)
{
    Zero(record);
    if constexpr (std::is_same_v<Record, data_query_args>) {
        record.index = c.shape.queryKind;
        if constexpr (std::is_same_v<In, QueryParams>) {
            if (c.fill == nullptr) {
                record.param1 = in.param1;
                record.param2 = in.param2;
                record.param3 = in.param3;
                record.param4 = in.param4;
            }
        }
    }
    return c.fill == nullptr || c.fill(in, record);
}

// The record as the send wrapper takes it: null for a command without one.
template <typename Record>
const void* SentRecord(const Record& record)
{
    return std::is_same_v<Record, NoRecord> ? nullptr : &record;
}

template <typename In, typename Record, typename Reply, typename Out>
int RunCommandSteps(const Command<In, Record, Reply, Out>& c, const char* terminal, const In& in, Out* out)
{
    constexpr bool kParsed = !std::is_same_v<Reply, NoReply>;
    // One turn at the command lock for the whole export: let go between the
    // paired check, the send and the reading of the reply, it would send the
    // caller to the back of the queue before each step.
    const std::lock_guard<FairMutex> turn(Context().mutex);
    if (const int refused = Refusal(c, terminal, in))
        return refused;
    if constexpr (kParsed) {
        if (out == nullptr)
            return KV_ERROR_GENERIC;
    }
    Record record;
    if (!FillRecord(c, in, record))
        return KV_ERROR_GENERIC;
    const void* sent = SentRecord(record);
    if (c.shape.reply == ReplyMode::None)
        return Post(c.shape, terminal, sent);

    if constexpr (!kParsed) {
        ReplyText reply(c.shape.replySize);
        if (const std::optional<int> early = Send(c.shape, terminal, sent, reply))
            return *early;
        return ReadRecorded(c.shape, terminal, reply);
    } else {
        if (c.shape.clear == Clear::BeforeSend)
            Zero(*out);
        ReplyText reply(c.shape.replySize);
        if (const std::optional<int> early = Send(c.shape, terminal, sent, reply))
            return *early;
        if (c.shape.clear == Clear::AfterSend)
            Zero(*out);
        Reply working;
        Zero(working);
        const int parsed = ReadParsed(c.shape, terminal, reply, &working, sizeof working);
        if (parsed != 0)
            return parsed;
        if (c.shape.clear == Clear::OnSuccess)
            Zero(*out);
        return c.deliver != nullptr ? c.deliver(terminal, working, *out) : 0;
    }
}

template <typename In, typename Record, typename Reply, typename Out>
int RunCommand(const Command<In, Record, Reply, Out>& c, const char* terminal, const In& in, Out* out = nullptr)
{
    return Guarded([&] { return RunCommandSteps(c, terminal, in, out); });
}

// What RunCommand would refuse before sending the row's command, in its order
// (the paired check, the checks, the filler, the record's texts), or 0, with
// nothing sent and no lock held: for an export whose command goes out later,
// on a worker.
template <typename In, typename Record, typename Reply, typename Out>
int RefusalBeforeSend(const Command<In, Record, Reply, Out>& c, const char* terminal, const In& in)
{
    if (const int refused = Refusal(c, terminal, in))
        return refused;
    Record record;
    if (!FillRecord(c, in, record))
        return KV_ERROR_GENERIC;
    return CheckRecordTexts(c.shape.type, SentRecord(record));
}

// deliver of a caller's record that has the parser's layout: copied whole.
template <typename T>
int CopyWhole(const char*, const T& working, T& out)
{
    out = working;
    return 0;
}

// A data query whose parsed record is the caller's: copied whole once the
// register answered, the caller's record cleared as soon as the answer came.
template <typename T>
constexpr DataQuery<T, T> RecordQuery(const char* label, int queryKind, Check<QueryParams> check = {})
{
    return {.shape = {.label = label,
                      .type = CommandType::DataQuery,
                      .reply = ReplyMode::Parsed,
                      .queryKind = queryKind,
                      .clear = Clear::AfterSend},
            .checks = {check},
            .deliver = CopyWhole<T>};
}

// A CS_KV_ getter over its plain export: the caller's record zeroed, the plain
// export into a local record, a failure returned with the caller's record
// left zero, else the conversion. A null record goes to the plain export as
// null, which refuses it after its own paired check.
//   CsFromPlain<payment_result>(out, [&](payment_result* p) { return KV_...(..., p); }, convert);
// with convert(const Plain&, Cs&).
template <typename Plain, typename Cs, typename PlainCall, typename Convert>
int CsFromPlain(Cs* out, PlainCall plain, Convert convert)
{
    if (out == nullptr)
        return plain(static_cast<Plain*>(nullptr));
    Zero(*out);
    Plain local;
    Zero(local);
    const int result = plain(&local);
    if (result != 0)
        return result;
    convert(local, *out);
    return 0;
}

// Fillers' conversions; false for what must not reach the register: an id,
// amount, quantity or rate that is negative, NaN, infinite or outside int32
// once scaled.
bool PutId(int id, int32_t& field);
bool PutScaled(double value, int32_t factor, int32_t& field);
inline bool PutMoney(double amount, int32_t& field)
{
    return PutScaled(amount, 100, field);
}
inline bool PutQuantity(double quantity, int32_t& field)
{
    return PutScaled(quantity, 10000, field);
}

// The longest description of an item, an adjustment or a payment, in bytes.
constexpr std::size_t kDescriptionLength = 24;

// Checks of arguments: a text null or longer than Max bytes; a section
// outside 1-8; a text null or not exactly Length bytes.
template <typename T>
struct MemberOf;
template <typename C, typename M>
struct MemberOf<M C::*> {
    using Class = C;
};

template <auto Member, std::size_t Max>
bool TextOver(const typename MemberOf<decltype(Member)>::Class& in)
{
    const char* text = in.*Member;
    return text == nullptr || strnlen(text, Max + 1) > Max;
}

template <auto Member>
bool SectionOutside(const typename MemberOf<decltype(Member)>::Class& in)
{
    return in.*Member < 1 || in.*Member > 8;
}

template <auto Member, std::size_t Length>
bool TextNotOfLength(const typename MemberOf<decltype(Member)>::Class& in)
{
    const char* text = in.*Member;
    return text == nullptr || strnlen(text, Length + 1) != Length;
}

}  // namespace kv::easy
