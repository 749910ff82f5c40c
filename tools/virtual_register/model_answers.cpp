// Every command type of the register model: the request's members in, the
// model's rule applied, the answer's members out through the answer layouts.
#include "model_answers.h"

#include <iterator>

#include "command_table.h"
#include "datetime.h"

namespace kv {
namespace {

// Reads one receipt item from a JSON object by member name through TextOf and IntOf; section and
// plu are narrowed to int from those results.
ReceiptItem ItemOf(const JsonValue& o)
{
    ReceiptItem item;
    item.descr = TextOf(o, "descr");
    item.qty = IntOf(o, "qty");
    item.price = IntOf(o, "price");
    item.section = static_cast<int>(IntOf(o, "section"));
    item.plu = static_cast<int>(IntOf(o, "plu"));
    return item;
}

// Inclusive at both ends: InRange(8, 1, 8) is true and InRange(0, 1, 8) is false.
bool InRange(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

// Tables stay as they are while a receipt is open.
ResponseCode SettingsLocked(const ModelContext& c)
{
    // Settings handlers call this after their own argument checks, so an out-of-range id answers
    // GeneralError even while a receipt is open.
    return c.s.open ? ResponseCode::SequenceError : ResponseCode::Ok;
}

RegisterAnswer SellItem(ModelContext& c, const ModelRequest& r)
{
    // A single item goes through the same SellItems path as an item list, as a one-element vector.
    return CodeAnswer(SellItems(c, {ItemOf(r.Object())}));
}

RegisterAnswer Payment(ModelContext& c, const ModelRequest& r)
{
    ReceiptPayment p;
    p.descr = r.Text("descr");
    p.amount = r.Int("amount");
    p.type = static_cast<int>(r.Int("type"));
    p.index = static_cast<int>(r.Int("index"));
    // out is answered only when Pay returns Ok; any other code is answered alone, without data.
    PaymentOutcome out;
    if (const ResponseCode refused = Pay(c, static_cast<int32_t>(r.Int("receipt id")), p, out);
        refused != ResponseCode::Ok)
        return CodeAnswer(refused);
    return PaymentAnswer(c, out);
}

RegisterAnswer Adjustment(ModelContext& c, const ModelRequest& r)
{
    // The brace list fills the adjustment in member order: descr, amount, type, mode.
    return CodeAnswer(AdjustReceipt(c, {r.Text("descr"), r.Int("amount"), static_cast<int>(r.Int("type")),
                                        static_cast<int>(r.Int("mode"))}));
}

RegisterAnswer ReceiptVoid(ModelContext& c, const ModelRequest&)
{
    return CodeAnswer(VoidReceipt(c));
}

RegisterAnswer SubtotalAnswer(ModelContext& c, const ModelRequest&)
{
    int64_t amount = 0;
    if (const ResponseCode refused = Subtotal(c, amount); refused != ResponseCode::Ok)
        return CodeAnswer(refused);
    // The same tag is used for the data answer and for the layout that EncodeAnswer applies to its
    // members; every data-answering handler below pairs them the same way.
    return DataAnswer(0xDFE105, EncodeAnswer(0xDFE105, AnswerObject().Set("amount", amount)));
}

RegisterAnswer ItemVoid(ModelContext& c, const ModelRequest& r)
{
    return CodeAnswer(VoidItem(c, ItemOf(r.Object())));
}

RegisterAnswer Information(ModelContext& c, const ModelRequest& r)
{
    return CodeAnswer(InfoReceipt(c, static_cast<int>(r.Int("type")), r.Text("param1"), r.Text("param2"),
                                  r.Int("param3"), r.Text("param4")));
}

RegisterAnswer ItemList(ModelContext& c, const ModelRequest& r)
{
    // Items come from members named by their index, "0" up to count-1, and all are read before
    // anything is sold. A missing slot therefore answers GeneralError with no item sold, and a
    // count above kItemListRoom is refused before any item is read. Example: count 2 needs members
    // "0" and "1".
    const int64_t count = r.Int("item count");
    if (count > kItemListRoom)
        return CodeAnswer(ResponseCode::TooManyItems);
    std::vector<ReceiptItem> items;
    for (int k = 0; k < count; ++k) {
        const JsonValue* slot = r.Member(std::to_string(k).c_str());
        if (slot == nullptr)
            return CodeAnswer(ResponseCode::GeneralError);
        items.push_back(ItemOf(*slot));
    }
    return CodeAnswer(SellItems(c, std::move(items)));
}

RegisterAnswer Open(ModelContext& c, const ModelRequest&)
{
    int32_t id = 0;
    // The new id is answered only after OpenReceipt accepts; a refusal carries no data.
    if (const ResponseCode refused = OpenReceipt(c, id); refused != ResponseCode::Ok)
        return CodeAnswer(refused);
    return DataAnswer(0xDFE10A, EncodeAnswer(0xDFE10A, AnswerObject().Set("receipt id", id)));
}

RegisterAnswer Status(ModelContext& c, const ModelRequest& r)
{
    // The report is answered as status, item count and due amount, the last under the member name
    // totalLoan.
    const ReceiptStatusReport report = StatusOf(c, static_cast<int32_t>(r.Int("receipt id")));
    AnswerObject a;
    a.Set("receipt status", report.status).Set("itemCount", report.itemCount).Set("totalLoan", report.due);
    return DataAnswer(0xDFE109, EncodeAnswer(0xDFE109, a));
}

RegisterAnswer DailyZ(ModelContext& c, const ModelRequest&)
{
    return CodeAnswer(ZReport(c));
}

RegisterAnswer XZReport(ModelContext& c, const ModelRequest& r)
{
    // Refused while a receipt is open, as are EjReport and FiscalReport.
    if (c.s.open)
        return CodeAnswer(ResponseCode::SequenceError);
    switch (r.Int("type")) {
    // Types 1 and 2 change nothing in the model and just answer Ok. Only type 3 runs the same
    // ZReport that DailyZ runs.
    case 1:  // X report
    case 2:  // X report of a PLU range
        return CodeAnswer(ResponseCode::Ok);
    case 3:  // Z report with its PLU range
        return CodeAnswer(ZReport(c));
    default:
        return CodeAnswer(ResponseCode::GeneralError);
    }
}

RegisterAnswer EjReport(ModelContext& c, const ModelRequest& r)
{
    if (c.s.open)
        return CodeAnswer(ResponseCode::SequenceError);
    const int64_t type = r.Int("type");
    // Type 1 only tells whether the journal holds any record.
    if (type == 1)
        return CodeAnswer(c.s.journal.empty() ? ResponseCode::NoRecords : ResponseCode::Ok);
    if (type != 2 && type != 3)
        return CodeAnswer(ResponseCode::GeneralError);
    const int64_t params[4] = {r.Int("param1"), r.Int("param2"), r.Int("param3"), r.Int("param4")};
    // JournalRange writes begin and end, but neither is answered; only its code is.
    int begin = 0, end = 0;
    return CodeAnswer(JournalRange(c.s, params, begin, end));
}

RegisterAnswer FiscalReport(ModelContext& c, const ModelRequest& r)
{
    if (c.s.open)
        return CodeAnswer(ResponseCode::SequenceError);
    const int64_t type = r.Int("type"), first = r.Int("param1"), last = r.Int("param2");
    // Type 1 filters by Z number, type 2 by date, and types 3 and 4 accept any stored Z report.
    // With no Z report stored, every type answers NoRecords.
    if (!InRange(type, 1, 4))
        return CodeAnswer(ResponseCode::GeneralError);
    std::time_t from = 0, to = 0;
    if (type == 2) {
        from = DdmmyyToTime(static_cast<uint32_t>(first));
        to = DdmmyyToTime(static_cast<uint32_t>(last));
        // A negative time is taken to mean that DdmmyyToTime could not convert the date.
        if (from < 0 || to < 0)
            return CodeAnswer(ResponseCode::GeneralError);
        // Extends the end by 86399 seconds so the last day counts in full: with first equal to
        // last, the window covers the 24 hours starting at the time returned for that day.
        to += 24 * 3600 - 1;
    }
    bool any = false;
    for (const ZRecord& z : c.s.zReports) {
        if (type == 1)
            any |= InRange(z.zNo, first, last);
        else if (type == 2)
            any |= z.time >= from && z.time <= to;
        else
            any = true;
    }
    return CodeAnswer(any ? ResponseCode::Ok : ResponseCode::NoRecords);
}

RegisterAnswer DefineVat(ModelContext& c, const ModelRequest& r)
{
    const int64_t id = r.Int("vatId");
    if (!InRange(id, 1, 8))
        return CodeAnswer(ResponseCode::GeneralError);
    if (const ResponseCode refused = SettingsLocked(c); refused != ResponseCode::Ok)
        return CodeAnswer(refused);
    // Rates change only between a Z report and the next sale.
    if (c.s.day.saleReceipts > 0)
        return CodeAnswer(ResponseCode::ZReportFirst);
    // Assigning by id both defines a new rate and replaces an existing one.
    c.s.vatRates[static_cast<int>(id)] = static_cast<int>(r.Int("vatRate"));
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer DefineSection(ModelContext& c, const ModelRequest& r)
{
    const int64_t id = r.Int("sectionId");
    if (!InRange(id, 1, 8))
        return CodeAnswer(ResponseCode::GeneralError);
    if (const ResponseCode refused = SettingsLocked(c); refused != ResponseCode::Ok)
        return CodeAnswer(refused);
    const int vatId = static_cast<int>(r.Int("vatId"));
    // A section may only refer to a VAT id that is already defined.
    if (!c.s.vatRates.contains(vatId))
        return CodeAnswer(ResponseCode::VatNotDefined);
    // The brace list fills descr, price, vatId and limit, in that order.
    c.s.sections[static_cast<int>(id)] = {r.Text("descr"), r.Int("price"), vatId, r.Int("limit")};
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer DefinePlu(ModelContext& c, const ModelRequest& r)
{
    const int id = static_cast<int>(r.Int("pluId"));
    // Only id 0 is refused; any other value passes this check.
    if (id == 0)
        return CodeAnswer(ResponseCode::GeneralError);
    if (const ResponseCode refused = SettingsLocked(c); refused != ResponseCode::Ok)
        return CodeAnswer(refused);
    PluEntry plu{r.Text("descr"), r.Int("price"), static_cast<int>(r.Int("sectionId")),
                 static_cast<int>(r.Int("unit")), r.Text("barcode")};
    if (!c.s.sections.contains(plu.sectionId))
        return CodeAnswer(ResponseCode::SectionNotDefined);
    // Barcodes must be unique across PLUs. Redefining the same id with its own barcode passes, and
    // an empty barcode never conflicts.
    for (const auto& [other, entry] : c.s.plus)
        if (other != id && !plu.barcode.empty() && entry.barcode == plu.barcode)
            return CodeAnswer(ResponseCode::BarcodeTaken);
    c.s.plus[id] = std::move(plu);
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer HeaderLine(ModelContext& c, const ModelRequest& r)
{
    const int64_t line = r.Int("lineNo");
    if (!InRange(line, 1, 8))
        return CodeAnswer(ResponseCode::GeneralError);
    if (const ResponseCode refused = SettingsLocked(c); refused != ResponseCode::Ok)
        return CodeAnswer(refused);
    c.s.headerLines[static_cast<int>(line)] = {r.Text("descr"), static_cast<int>(r.Int("style"))};
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer TypeValue(ModelContext& c, const ModelRequest& r)
{
    const int64_t type = r.Int("type");
    // Type 0 is refused. Type values and currencies are not held by the open-receipt lock.
    if (type == 0)
        return CodeAnswer(ResponseCode::GeneralError);
    c.s.typeValues[static_cast<int>(type)] = {r.Text("descr"), r.Int("value")};
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer Currency(ModelContext& c, const ModelRequest& r)
{
    const int64_t id = r.Int("currencyId"), rate = r.Int("rate");
    if (!InRange(id, 1, 8) || rate == 0)  // 0 is the lira itself
        return CodeAnswer(ResponseCode::GeneralError);
    // The rate is stored in the value field, which ReadCurrency answers as rate.
    c.s.currencies[static_cast<int>(id)] = {r.Text("descr"), rate};
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer ReceiptLimit(ModelContext& c, const ModelRequest& r)
{
    if (const ResponseCode refused = SettingsLocked(c); refused != ResponseCode::Ok)
        return CodeAnswer(refused);
    c.s.receiptLimit = r.Int("limit");
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer DefineCashier(ModelContext& c, const ModelRequest& r)
{
    const int64_t id = r.Int("cashierId"), active = r.Int("isactive");
    // isactive must be 1 or 2, and only 1 counts as active for CashierLogin; any other value is
    // refused.
    if (id == 0 || !InRange(active, 1, 2))
        return CodeAnswer(ResponseCode::GeneralError);
    c.s.cashiers[static_cast<int>(id)] = {r.Text("descr"), r.Text("password"), static_cast<int>(active)};
    // Deactivating the cashier who is logged in clears activeCashier.
    if (active != 1 && c.s.activeCashier == id)
        c.s.activeCashier = 0;
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer DateTime(ModelContext& c, const ModelRequest& r)
{
    // SetClock is given the current time with the stored clockOffset taken out.
    return CodeAnswer(SetClock(c, r.Int("date"), r.Int("time"), c.now - c.s.clockOffset));
}

RegisterAnswer ReadVat(ModelContext& c, const ModelRequest& r)
{
    // Looked up by the request member "vatid", while the answer names the same value vatId.
    const auto vat = c.s.vatRates.find(static_cast<int>(r.Int("vatid")));
    if (vat == c.s.vatRates.end())
        return CodeAnswer(ResponseCode::VatNotDefined);
    return DataAnswer(0xDFE121, EncodeAnswer(0xDFE121, AnswerObject().Set("vatId", vat->first).Set("vatRate", vat->second)));
}

RegisterAnswer ReadSection(ModelContext& c, const ModelRequest& r)
{
    const auto found = c.s.sections.find(static_cast<int>(r.Int("sectionid")));
    if (found == c.s.sections.end())
        return CodeAnswer(ResponseCode::SectionNotDefined);
    const SectionEntry& e = found->second;
    AnswerObject a;
    a.Set("sectionId", found->first).Set("descr", e.descr).Set("price", e.price).Set("vatId", e.vatId);
    a.Set("limit", e.limit);
    return DataAnswer(0xDFE122, EncodeAnswer(0xDFE122, a));
}

RegisterAnswer ReadPlu(ModelContext& c, const ModelRequest& r)
{
    const auto found = c.s.plus.find(static_cast<int>(r.Int("pluid")));
    if (found == c.s.plus.end())
        return CodeAnswer(ResponseCode::PluNotDefined);
    const PluEntry& e = found->second;
    // A PLU whose section is no longer found answers vatId 0 instead of failing.
    const auto section = c.s.sections.find(e.sectionId);
    AnswerObject a;
    a.Set("pluId", found->first).Set("descr", e.descr).Set("price", e.price).Set("sectionId", e.sectionId);
    // The answer names the VAT rate the PLU sells with: its section's.
    a.Set("vatId", section != c.s.sections.end() ? section->second.vatId : 0).Set("barcode", e.barcode);
    return DataAnswer(0xDFE123, EncodeAnswer(0xDFE123, a));
}

RegisterAnswer ReadHeaderLine(ModelContext& c, const ModelRequest& r)
{
    const int64_t line = r.Int("lineno");
    if (!InRange(line, 1, 8))
        return CodeAnswer(ResponseCode::GeneralError);
    const auto found = c.s.headerLines.find(static_cast<int>(line));
    // An unset line answers a default-constructed entry rather than an error.
    const HeaderLineEntry e = found != c.s.headerLines.end() ? found->second : HeaderLineEntry{};
    return DataAnswer(0xDFE124,
                      EncodeAnswer(0xDFE124, AnswerObject().Set("lineNo", line).Set("descr", e.descr).Set("style", e.style)));
}

RegisterAnswer ReadTypeValue(ModelContext& c, const ModelRequest& r)
{
    const auto found = c.s.typeValues.find(static_cast<int>(r.Int("type")));
    // A missing entry answers GeneralError, while the VAT, section and PLU reads each use a code
    // of their own.
    if (found == c.s.typeValues.end())
        return CodeAnswer(ResponseCode::GeneralError);
    AnswerObject a;
    a.Set("type", found->first).Set("descr", found->second.descr).Set("value", found->second.value);
    return DataAnswer(0xDFE125, EncodeAnswer(0xDFE125, a));
}

RegisterAnswer ReadCurrency(ModelContext& c, const ModelRequest& r)
{
    const auto found = c.s.currencies.find(static_cast<int>(r.Int("currencyid")));
    if (found == c.s.currencies.end())
        return CodeAnswer(ResponseCode::GeneralError);
    AnswerObject a;
    a.Set("currencyId", found->first).Set("descr", found->second.descr).Set("rate", found->second.value);
    return DataAnswer(0xDFE126, EncodeAnswer(0xDFE126, a));
}

RegisterAnswer ReadReceiptLimit(ModelContext& c, const ModelRequest&)
{
    // Answers the stored limit even while a receipt is open; only setting it is locked.
    return DataAnswer(0xDFE127, EncodeAnswer(0xDFE127, AnswerObject().Set("limit", c.s.receiptLimit)));
}

RegisterAnswer ReadCashier(ModelContext& c, const ModelRequest& r)
{
    const auto found = c.s.cashiers.find(static_cast<int>(r.Int("cashierid")));
    if (found == c.s.cashiers.end())
        return CodeAnswer(ResponseCode::GeneralError);
    const CashierEntry& e = found->second;
    AnswerObject a;
    a.Set("cashierId", found->first).Set("descr", e.descr).Set("password", e.password).Set("isactive", e.isactive);
    return DataAnswer(0xDFE131, EncodeAnswer(0xDFE131, a));
}

RegisterAnswer ReadDateTime(ModelContext& c, const ModelRequest&)
{
    // Date and time both come from c.now, formatted by YymmddOf and HhmmOf.
    return DataAnswer(0xDFE132,
                      EncodeAnswer(0xDFE132, AnswerObject().Set("date", YymmddOf(c.now)).Set("time", HhmmOf(c.now))));
}

RegisterAnswer Version(ModelContext& c, const ModelRequest&)
{
    return DataAnswer(0xDFE163,
                      EncodeAnswer(0xDFE163, AnswerObject().Set("version", c.s.version).Set("descr", c.s.versionDescr)));
}

RegisterAnswer Query(ModelContext& c, const ModelRequest& r)
{
    return DataQueryAnswer(c, r);
}

RegisterAnswer ChangePassword(ModelContext& c, const ModelRequest& r)
{
    // A wrong old password leaves the admin password unchanged.
    if (r.Int("old password") != c.s.adminPassword)
        return CodeAnswer(ResponseCode::GeneralError);
    c.s.adminPassword = static_cast<int>(r.Int("new password"));
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer CashierLogin(ModelContext& c, const ModelRequest& r)
{
    // Login is refused while a receipt is open. The cashier must exist, be active (1) and give
    // exactly the stored password text.
    if (c.s.open)
        return CodeAnswer(ResponseCode::SequenceError);
    const int id = static_cast<int>(r.Int("cashierid"));
    const auto found = c.s.cashiers.find(id);
    if (found == c.s.cashiers.end() || found->second.isactive != 1 || found->second.password != r.Text("password"))
        return CodeAnswer(ResponseCode::GeneralError);
    c.s.activeCashier = id;
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer AdminLogin(ModelContext& c, const ModelRequest& r)
{
    if (r.Int("password") != c.s.adminPassword)
        return CodeAnswer(ResponseCode::GeneralError);
    // A failed login does not clear a flag set by an earlier successful one.
    c.s.adminLoggedIn = true;
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer TechnicianLogin(ModelContext& c, const ModelRequest& r)
{
    // Both the id and the password text must match the stored technician's.
    if (r.Int("technicianid") != c.s.technicianId || r.Text("password") != c.s.technicianPassword)
        return CodeAnswer(ResponseCode::GeneralError);
    c.s.technicianLoggedIn = true;
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer ReceiptDetails(ModelContext& c, const ModelRequest& r)
{
    // All the work is in ReceiptDetailsAnswer; this only narrows the two request numbers.
    return ReceiptDetailsAnswer(c, static_cast<int32_t>(r.Int("receiptId")), static_cast<int>(r.Int("blockNo")));
}

RegisterAnswer Pharmacy(ModelContext& c, const ModelRequest& r)
{
    const std::string tckn = r.Text("tckn");
    // tckn must be exactly eleven ASCII digits; ten digits, or a letter among them, answers
    // GeneralError before the amount is used.
    if (tckn.size() != 11 || tckn.find_first_not_of("0123456789") != std::string::npos)
        return CodeAnswer(ResponseCode::GeneralError);
    return CodeAnswer(PharmacyItem(c, r.Int("amount")));
}

RegisterAnswer InfoLines(ModelContext& c, const ModelRequest& r)
{
    std::string text = r.Text("text");
    // Text longer than length is cut to it: "HELLO" with length 3 prints "HEL". Shorter text is
    // left as it is.
    if (static_cast<int64_t>(text.size()) > r.Int("length"))
        text.resize(static_cast<std::size_t>(r.Int("length")));
    return CodeAnswer(PrintInfoLine(c, static_cast<int>(r.Int("style")), text));
}

RegisterAnswer Barcode(ModelContext& c, const ModelRequest& r)
{
    const std::string barcode = r.Text("barcode");
    if (barcode.empty())
        return CodeAnswer(ResponseCode::GeneralError);
    // Printed as a style-1 info line with the prefix, through the same PrintInfoLine path as
    // InfoLines.
    return CodeAnswer(PrintInfoLine(c, 1, "BARKOD " + barcode));
}

RegisterAnswer Sections(ModelContext& c, const ModelRequest&)
{
    return SectionListAnswer(c);
}

RegisterAnswer Vats(ModelContext& c, const ModelRequest&)
{
    return VatListAnswer(c);
}

RegisterAnswer BatchClose(ModelContext& c, const ModelRequest&)
{
    if (c.s.open)
        return CodeAnswer(ResponseCode::SequenceError);
    // Only counted; the model keeps no batch contents.
    ++c.s.batchCloses;
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer Display(ModelContext& c, const ModelRequest& r)
{
    // Both display ids are accepted, and both write the same title and text.
    if (!InRange(r.Int("lcdId"), 1, 2))
        return CodeAnswer(ResponseCode::GeneralError);
    c.s.displayTitle = r.Text("title");
    c.s.displayText = r.Text("text");
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer Drawer(ModelContext& c, const ModelRequest&)
{
    ++c.s.drawerOpenings;
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer FeedPaper(ModelContext& c, const ModelRequest& r)
{
    // Adds to the running total rather than replacing it.
    c.s.paperLinesFed += static_cast<int>(r.Int("lineNum"));
    return CodeAnswer(ResponseCode::Ok);
}

RegisterAnswer Logo(ModelContext& c, const ModelRequest& r)
{
    ModelState::Logo& logo = c.s.logo;
    logo.status = static_cast<int>(r.Int("status"));
    logo.location = static_cast<int>(r.Int("location"));
    logo.width = static_cast<int>(r.Int("width"));
    logo.height = static_cast<int>(r.Int("height"));
    const std::string hex = r.Text("data");
    // Cleared first so that a shorter logo keeps no bytes of the previous one.
    logo.raster.clear();
    // Two hex digits per byte: "FF00" becomes 0xFF, 0x00. A trailing odd digit is ignored.
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        logo.raster.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return CodeAnswer(ResponseCode::Ok);
}

using Handler = RegisterAnswer (*)(ModelContext&, const ModelRequest&);

struct HandlerRow {
    CommandType type;
    Handler handler;
};

// Row k must serve the command type whose underlying value is k, because AnswerCommand indexes
// this array by that value.
constexpr HandlerRow kHandlers[] = {
    {CommandType::SellItem, SellItem},
    {CommandType::Payment, Payment},
    {CommandType::ReceiptAdjustment, Adjustment},
    {CommandType::VoidReceipt, ReceiptVoid},
    {CommandType::Subtotal, SubtotalAnswer},
    {CommandType::VoidItem, ItemVoid},
    {CommandType::InfoReceipt, Information},
    {CommandType::SellItemList, ItemList},
    {CommandType::OpenReceipt, Open},
    {CommandType::ReceiptStatus, Status},
    {CommandType::DailyZReport, DailyZ},
    {CommandType::XOrZReport, XZReport},
    {CommandType::EjReport, EjReport},
    {CommandType::FiscalMemoryReport, FiscalReport},
    {CommandType::DefineVat, DefineVat},
    {CommandType::DefineSection, DefineSection},
    {CommandType::DefinePlu, DefinePlu},
    {CommandType::SetHeaderLine, HeaderLine},
    {CommandType::DefineTypeValue, TypeValue},
    {CommandType::DefineCurrency, Currency},
    {CommandType::SetReceiptLimit, ReceiptLimit},
    {CommandType::DefineCashier, DefineCashier},
    {CommandType::SetDateTime, DateTime},
    {CommandType::ReadVat, ReadVat},
    {CommandType::ReadSection, ReadSection},
    {CommandType::ReadPlu, ReadPlu},
    {CommandType::ReadHeaderLine, ReadHeaderLine},
    {CommandType::ReadTypeValue, ReadTypeValue},
    {CommandType::ReadCurrency, ReadCurrency},
    {CommandType::ReadReceiptLimit, ReadReceiptLimit},
    {CommandType::ReadCashier, ReadCashier},
    {CommandType::ReadDateTime, ReadDateTime},
    {CommandType::ReadVersion, Version},
    {CommandType::DataQuery, Query},
    {CommandType::ChangePassword, ChangePassword},
    {CommandType::CashierLogin, CashierLogin},
    {CommandType::AdminLogin, AdminLogin},
    {CommandType::TechnicianLogin, TechnicianLogin},
    {CommandType::ReceiptDetails, ReceiptDetails},
    {CommandType::PharmacyItem, Pharmacy},
    {CommandType::PrintInfoLines, InfoLines},
    {CommandType::PrintBarcode, Barcode},
    {CommandType::ReadAllSections, Sections},
    {CommandType::ReadAllVats, Vats},
    {CommandType::CloseBankBatch, BatchClose},
    {CommandType::ShowDisplayText, Display},
    {CommandType::OpenDrawer, Drawer},
    {CommandType::FeedPaper, FeedPaper},
    {CommandType::ProgramLogo, Logo},
};
// A table whose row order InTypeOrder rejects does not compile, so a new command type's row must
// go at its value's position.
static_assert(InTypeOrder(kHandlers));

}  // namespace

RegisterAnswer AnswerCommand(ModelContext& c, CommandType commandType, const ModelRequest& request)
{
    // A type beyond the table's end answers GeneralError instead of reading past the array.
    if (ToUnderlying(commandType) >= std::size(kHandlers))
        return CodeAnswer(ResponseCode::GeneralError);
    return kHandlers[ToUnderlying(commandType)].handler(c, request);
}

}  // namespace kv
