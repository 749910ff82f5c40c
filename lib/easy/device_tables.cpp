// The register's tables: sections, VAT rates, currencies, the receipt limit,
// header lines and PLU entries; and the payment wait.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "command_runner.h"
#include "easy_context.h"
#include "reply_records.h"

namespace kv::easy {
namespace {

constexpr int kCurrencyIdsRead = 7;  // currencies 1-7; the table has room for 8
constexpr int kCurrencyNameWidth = 16;
constexpr int32_t kLargestPaymentTimeout = 4294967;  // x 1000 still fits the wait

// Each input record bundles an export's arguments for RunCommand; a Command's fill turns it into
// that command's args record.
struct IdIn {
    int id;
};

struct SectionIn {
    const char* name;
    int id;
    double price;
    int vatId;
    double limit;
};

struct RateIn {
    int id;
    double rate;
};

struct CurrencyIn {
    int id;
    const char* name;
    double rate;
};

struct LimitIn {
    double limit;
};

struct HundredthsIn {
    int limit;
};

struct HeaderIn {
    int lineNo;
    const char* text;
    int style;
};

// A table's count as far as its record holds entries.
int32_t EntriesHeld(int32_t count)
{
    // For example, a reply claiming -3 entries gives 0, and one claiming more than kTableRoom
    // gives kTableRoom, so loops over count stay inside the record.
    return std::clamp(count, 0, kTableRoom);
}

// Copies a text field up to its zero, the rest zeroed (no zero when full).
template <std::size_t N>
void CopyField(char (&to)[N], const char (&from)[N])
{
    // Zeroing the whole field first leaves nothing of earlier contents after the text. strnlen
    // bounded by N keeps the read inside a source field that has no zero.
    std::memset(to, 0, N);
    std::memcpy(to, from, strnlen(from, N));
}

cs_section_entry CsSection(const TSectionTable& s)
{
    // Value-initialized, so any cs field not set below is zero.
    cs_section_entry cs{};
    CopyField(cs.descr, s.descr);
    cs.id = s.id;
    // Price and limit are converted by RoundedOrZero with factor 100; descr and the ids are copied
    // unchanged.
    cs.price = RoundedOrZero(s.price, 100);
    cs.vat_id = s.vat_id;
    cs.limit = RoundedOrZero(s.limit, 100);
    return cs;
}

bool FillSection(const SectionIn& in, section_args& r)
{
    // The name is copied before any Put runs. The && chain stops at the first Put that fails, and
    // fill then returns false.
    CopyFixed(r.descr, sizeof r.descr, in.name);
    return PutId(in.id, r.sectionId) && PutMoney(in.price, r.price) && PutId(in.vatId, r.vatId) &&
           PutMoney(in.limit, r.limit);
}

bool FillCurrency(const CurrencyIn& in, currency_args& r)
{
    // The name is padded with blanks to the field's width, without a zero.
    std::memset(r.descr, ' ', sizeof r.descr);
    if (in.name != nullptr) {
        // strnlen caps the scan at 17 bytes, one past the width, enough to see whether a name is
        // too long without reading a long string to its end.
        const std::string_view name(in.name, strnlen(in.name, kCurrencyNameWidth + 1));
        // Only the bytes WholeCharacterPrefix allows within 16 are copied; the rest keeps its
        // blanks, and a null name leaves the field all blanks.
        std::memcpy(r.descr, in.name, WholeCharacterPrefix(name, kCurrencyNameWidth));
    }
    // The rate is scaled by 10000, the same factor kCsGetCurrency gives RoundedOrZero on the way
    // back.
    return PutId(in.id, r.currencyId) && PutScaled(in.rate, 10000, r.rate);
}

constexpr Command<SectionIn, section_args> kSetSection{
    .shape = {.label = "KV_set_section_table", .type = CommandType::DefineSection},
    .fill = FillSection,
};

// The plain reads hand the parsed record out whole through CopyWhole; their CS_ counterparts
// convert it into a cs_ record instead.
constexpr Command<IdIn, read_section_args, TSectionTable, TSectionTable> kGetSection{
    .shape = {.label = "KV_get_section_table", .type = CommandType::ReadSection, .reply = ReplyMode::Parsed,
              .clear = Clear::BeforeSend},
    .fill = [](const IdIn& in, read_section_args& r) { return PutId(in.id, r.sectionid); },
    .deliver = CopyWhole<TSectionTable>,
};

// Shares kGetSection's fill, but its shape sets no .clear, unlike kGetSection's.
constexpr Command<IdIn, read_section_args, TSectionTable, cs_section_entry> kCsGetSection{
    .shape = {.label = "CS_KV_get_section_table", .type = CommandType::ReadSection, .reply = ReplyMode::Parsed},
    .fill = kGetSection.fill,
    .deliver =
        [](const char*, const TSectionTable& s, cs_section_entry& out) {
            out = CsSection(s);
            return 0;
        },
};

constexpr CommandShape kSectionsShape{.label = "KV_get_section_tables",
                                      .type = CommandType::ReadAllSections,
                                      .reply = ReplyMode::Parsed,
                                      .replySize = kListReplyBufferSize,
                                      .clear = Clear::BeforeSend};

// The whole table is copied, then its count is clamped so callers never index past the entries the
// record holds.
constexpr Command<NoInput, NoRecord, sections_table, sections_table> kGetSections{
    .shape = kSectionsShape,
    .deliver =
        [](const char*, const sections_table& table, sections_table& out) {
            out = table;
            out.count = EntriesHeld(table.count);
            return 0;
        },
};

// Built from kSectionsShape field by field, so only the label differs. Only the first count
// entries of out.sections are written.
constexpr Command<NoInput, NoRecord, sections_table, cs_sections_table> kCsGetSections{
    .shape = {.label = "CS_KV_get_sections_table",
              .type = kSectionsShape.type,
              .reply = kSectionsShape.reply,
              .replySize = kSectionsShape.replySize,
              .clear = kSectionsShape.clear},
    .deliver =
        [](const char*, const sections_table& table, cs_sections_table& out) {
            out.count = EntriesHeld(table.count);
            for (int32_t i = 0; i < out.count; ++i)
                out.sections[i] = CsSection(table.sections[i]);
            return 0;
        },
};

// The rate is scaled by 100, the factor kGetVat divides by when reading it back.
constexpr Command<RateIn, vat_args> kSetVat{
    .shape = {.label = "KV_set_vat_table", .type = CommandType::DefineVat},
    .fill = [](const RateIn& in, vat_args& r) { return PutId(in.id, r.vatId) && PutScaled(in.rate, 100, r.vatRate); },
};

constexpr Command<IdIn, read_vat_args, vat_reply, double> kGetVat{
    .shape = {.label = "KV_get_vat_table", .type = CommandType::ReadVat, .reply = ReplyMode::Parsed},
    .fill = [](const IdIn& in, read_vat_args& r) { return PutId(in.id, r.vatid); },
    .deliver =
        [](const char*, const vat_reply& v, double& rate) {
            // For example, a vatRate of 1800 comes back as 18.0.
            rate = v.vatRate / 100.0;
            return 0;
        },
};

constexpr Command<NoInput, NoRecord, vats_table, vats_table> kGetVats{
    .shape = {.label = "KV_get_vats_table", .type = CommandType::ReadAllVats, .reply = ReplyMode::Parsed,
              .clear = Clear::BeforeSend},
    .deliver =
        [](const char*, const vats_table& table, vats_table& out) {
            out = table;
            out.count = EntriesHeld(table.count);
            return 0;
        },
};

constexpr Command<NoInput, NoRecord, vats_table, cs_vats_table> kCsGetVats{
    .shape = {.label = "CS_KV_get_vats_table", .type = CommandType::ReadAllVats, .reply = ReplyMode::Parsed,
              .clear = Clear::BeforeSend},
    .deliver =
        [](const char*, const vats_table& table, cs_vats_table& out) {
            out.count = EntriesHeld(table.count);
            for (int32_t i = 0; i < out.count; ++i)
                out.vats[i] = {table.vats[i].vat_id, RoundedOrZero(table.vats[i].rate, 100)};
            return 0;
        },
};

constexpr Command<CurrencyIn, currency_args> kSetCurrency{
    .shape = {.label = "KV_set_currency_table", .type = CommandType::DefineCurrency, .emptyCheck = false},
    .checks = {{[](const CurrencyIn& in) { return in.id == CURRENCY_TL; }}},
    .fill = FillCurrency,
};

// Uses Clear::OnSuccess, where the section and VAT table reads use BeforeSend.
constexpr Command<IdIn, read_currency_args, TCurrencyTable, TCurrencyTable> kGetCurrency{
    .shape = {.label = "KV_get_currency_table",
              .type = CommandType::ReadCurrency,
              .reply = ReplyMode::Parsed,
              .emptyCheck = false,
              .clear = Clear::OnSuccess},
    .fill = [](const IdIn& in, read_currency_args& r) { return PutId(in.id, r.currencyid); },
    .deliver = CopyWhole<TCurrencyTable>,
};

constexpr Command<IdIn, read_currency_args, TCurrencyTable, cs_currency_entry> kCsGetCurrency{
    .shape = {.label = "CS_KV_get_currency_table", .type = CommandType::ReadCurrency, .reply = ReplyMode::Parsed,
              .clear = Clear::OnSuccess},
    .fill = kGetCurrency.fill,
    .deliver =
        [](const char*, const TCurrencyTable& c, cs_currency_entry& out) {
            CopyField(out.descr, c.descr);
            out.id = c.id;
            out.rate = RoundedOrZero(c.rate, 10000);
            return 0;
        },
};

// No input and no args record; a bare double is parsed from the reply. ParseFailure::Unchanged is
// set for this read alone in this file.
constexpr Command<NoInput, EmptyData, double, double> kGetReceiptLimit{
    .shape = {.label = "KV_get_receipt_limit",
              .type = CommandType::ReadReceiptLimit,
              .reply = ReplyMode::Parsed,
              .emptyCheck = false,
              .onParseFailure = ParseFailure::Unchanged},
    .deliver = CopyWhole<double>,
};

// Shared, so both setters log under "KV_set_receipt_limit" and send the same command type; only
// their fills differ.
constexpr CommandShape kSetReceiptLimitShape{
    .label = "KV_set_receipt_limit", .type = CommandType::SetReceiptLimit, .emptyCheck = false};

constexpr Command<LimitIn, receipt_limit_args> kSetReceiptLimit{
    .shape = kSetReceiptLimitShape,
    .fill = [](const LimitIn& in, receipt_limit_args& r) { return PutMoney(in.limit, r.limit); },
};

// The hundredths go as they are.
constexpr Command<HundredthsIn, receipt_limit_args> kCsSetReceiptLimit{
    .shape = kSetReceiptLimitShape,
    .fill = [](const HundredthsIn& in, receipt_limit_args& r) { return PutId(in.limit, r.limit); },
};

// The line number is written with no range check, so this fill never fails. Only kSetHeader tests
// it against MAX_HEADER_LINE_NO.
constexpr Command<IdIn, read_header_line_args, THeaderInfo, THeaderInfo> kGetHeader{
    .shape = {.label = "KV_get_header",
              .type = CommandType::ReadHeaderLine,
              .reply = ReplyMode::Parsed,
              .queryKind = 0,
              .clear = Clear::AfterSend},
    .fill =
        [](const IdIn& in, read_header_line_args& r) {
            r.lineno = in.id;
            return true;
        },
    .deliver = CopyWhole<THeaderInfo>,
};

// Text over 32 bytes gives KV_ERROR_HEADER_LINE_LENGTH, and a line number above MAX_HEADER_LINE_NO
// gives KV_ERROR_HEADER_LINE_NO. The label ends in " set", unlike the other labels.
constexpr Command<HeaderIn, header_line_args> kSetHeader{
    .shape = {.label = "KV_set_header set", .type = CommandType::SetHeaderLine},
    .checks = {{TextOver<&HeaderIn::text, 32>, KV_ERROR_HEADER_LINE_LENGTH},
               {[](const HeaderIn& in) { return in.lineNo > MAX_HEADER_LINE_NO; }, KV_ERROR_HEADER_LINE_NO}},
    .fill =
        [](const HeaderIn& in, header_line_args& r) {
            CopyFixed(r.descr, sizeof r.descr, in.text);
            r.lineNo = in.lineNo;
            r.style = in.style;
            return true;
        },
};

constexpr Command<IdIn, read_plu_args, plu_entry, plu_entry> kGetPlu{
    .shape = {.label = "KV_get_plu_entry", .type = CommandType::ReadPlu, .reply = ReplyMode::Parsed},
    .fill = [](const IdIn& in, read_plu_args& r) { return PutId(in.id, r.pluid); },
    .deliver = CopyWhole<plu_entry>,
};

// Unlike kGetPlu it clears after sending. The price goes through RoundedOrZero with factor 100;
// descr and barcode are copied up to their zero or the field's end.
constexpr Command<IdIn, read_plu_args, plu_entry, cs_plu_entry> kCsGetPlu{
    .shape = {.label = "CS_KV_get_plu_entry", .type = CommandType::ReadPlu, .reply = ReplyMode::Parsed,
              .clear = Clear::AfterSend},
    .fill = kGetPlu.fill,
    .deliver =
        [](const char*, const plu_entry& p, cs_plu_entry& out) {
            CopyField(out.descr, p.descr);
            out.plu_id = p.plu_id;
            out.price = RoundedOrZero(p.price, 100);
            out.section_id = p.section_id;
            CopyField(out.barcode, p.barcode);
            return 0;
        },
};

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_set_section_table(const char* terminal, const char* name, int section_id, double price, int vat_id,
                                   double limit)
{
    return RunCommand(kSetSection, terminal, SectionIn{name, section_id, price, vat_id, limit});
}

KV_EXPORT int KV_get_section_entry(const char* terminal, int section_id, TSectionTable* section)
{
    return RunCommand(kGetSection, terminal, IdIn{section_id}, section);
}

KV_EXPORT int KV_get_sections_table(const char* terminal, sections_table* sections)
{
    return RunCommand(kGetSections, terminal, NoInput{}, sections);
}

KV_EXPORT int CS_KV_get_section_table(const char* terminal, int section_id, cs_section_entry* section)
{
    return RunCommand(kCsGetSection, terminal, IdIn{section_id}, section);
}

KV_EXPORT int CS_KV_get_sections_table(const char* terminal, cs_sections_table* sections)
{
    return RunCommand(kCsGetSections, terminal, NoInput{}, sections);
}

KV_EXPORT int KV_set_vat_table(const char* terminal, int vat_id, double rate)
{
    return RunCommand(kSetVat, terminal, RateIn{vat_id, rate});
}

KV_EXPORT int KV_get_vat_rate(const char* terminal, int vat_id, double* rate)
{
    return RunCommand(kGetVat, terminal, IdIn{vat_id}, rate);
}

KV_EXPORT int KV_get_vats_table(const char* terminal, vats_table* vats)
{
    return RunCommand(kGetVats, terminal, NoInput{}, vats);
}

KV_EXPORT int CS_KV_get_vats_table(const char* terminal, cs_vats_table* vats)
{
    return RunCommand(kCsGetVats, terminal, NoInput{}, vats);
}

KV_EXPORT int KV_set_currency_table(const char* terminal, int currency_id, const char* name, double rate)
{
    return RunCommand(kSetCurrency, terminal, CurrencyIn{currency_id, name, rate});
}

KV_EXPORT int KV_get_currency_table(const char* terminal, int currency_id, TCurrencyTable* currency)
{
    return RunCommand(kGetCurrency, terminal, IdIn{currency_id}, currency);
}

KV_EXPORT int CS_KV_get_currency_table(const char* terminal, int currency_id, cs_currency_entry* currency)
{
    return RunCommand(kCsGetCurrency, terminal, IdIn{currency_id}, currency);
}

KV_EXPORT int KV_get_all_currency_tables(const char* terminal, TCurrencyTable** table, int* count)
{
    // A terminal reported as not paired (0) is refused first, even when table or count is null.
    if (KV_is_device_paired(terminal) == 0)
        return KV_ERROR_DEVICE_NOT_PAIRED;
    if (table == nullptr || count == nullptr)
        return KV_ERROR_GENERIC;
    // Read into a table of this call, so that the one handed out changes in
    // one piece; a currency that fails to read leaves no gap. A command that
    // does not get through, or memory running out, is no missing currency: it
    // ends the reading.
    TCurrencyTable read[kTableRoom] = {};
    // n counts successful reads and marks where the next one lands. With ids 1 to 7 and only 3
    // failing, read holds currencies 1, 2, 4, 5, 6 and 7 and n = 6; a failed read's slot is
    // overwritten by the next id, or lies past n and is never copied.
    int n = 0;
    for (int id = 1; id <= kCurrencyIdsRead; ++id) {
        const int result = KV_get_currency_table(terminal, id, &read[n]);
        if (result == KV_ERROR_SEND_FAILED || result == KV_ERROR_SERVICE_NOT_READY || result == KV_ERROR_MEMORY)
            return result;
        if (result == 0)
            ++n;
    }
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    // Only the n entries read are copied; slots past n in handedOut keep what earlier calls left
    // there. *table points into the context and stays valid until the next call copies over it.
    std::copy(read, read + n, context.handedOut.currencies);
    *table = context.handedOut.currencies;
    *count = n;
    return 0;
}

KV_EXPORT int KV_get_receipt_limit(const char* terminal, double* limit)
{
    return RunCommand(kGetReceiptLimit, terminal, NoInput{}, limit);
}

KV_EXPORT int KV_set_receipt_limit(const char* terminal, double limit)
{
    return RunCommand(kSetReceiptLimit, terminal, LimitIn{limit});
}

KV_EXPORT int CS_KV_set_receipt_limit(const char* terminal, int limit)
{
    return RunCommand(kCsSetReceiptLimit, terminal, HundredthsIn{limit});
}

KV_EXPORT int KV_get_header_line(const char* terminal, int line_no, THeaderInfo* header)
{
    return RunCommand(kGetHeader, terminal, IdIn{line_no}, header);
}

KV_EXPORT int KV_set_header_line(const char* terminal, int line_no, const char* text, int style)
{
    return RunCommand(kSetHeader, terminal, HeaderIn{line_no, text, style});
}

KV_EXPORT int KV_get_plu_entry(const char* terminal, int plu_id, plu_entry* plu)
{
    return RunCommand(kGetPlu, terminal, IdIn{plu_id}, plu);
}

KV_EXPORT int CS_KV_get_plu_entry(const char* terminal, int plu_id, cs_plu_entry* plu)
{
    return RunCommand(kCsGetPlu, terminal, IdIn{plu_id}, plu);
}

KV_EXPORT int KV_set_payment_timeout(int seconds)
{
    // For example, 4294967 and 0 are kept, while 4294968 and -1 give KV_ERROR_GENERIC and leave
    // the stored value as it was.
    if (seconds < 0 || seconds > kLargestPaymentTimeout)
        return KV_ERROR_GENERIC;
    // Not under the mutex: a payment may hold it for as long as it waits.
    Context().paymentTimeout.store(seconds);
    return 0;
}

KV_EXPORT int KV_get_payment_timeout(void)
{
    // An atomic load with no mutex, matching the store in KV_set_payment_timeout.
    return Context().paymentTimeout.load();
}

}  // extern "C"
