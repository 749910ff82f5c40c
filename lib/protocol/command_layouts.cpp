// The request payload layouts, a row per command type.
#include "command_layouts.h"

namespace kv {
namespace {

using namespace layout;

// Member names are exact: the read commands spell some of them in lower case
// where the define commands do not ("vatid" and "vatId", ...).
constexpr PayloadField kSaleItem[] = {
    Text("descr", 0, 24), Bcd("qty", 24, 6), Bcd("price", 30, 6), Bcd("section", 36, 1), Bcd("plu", 37, 3)};
// 30 bytes: a 16-byte text, amount at 16..21, type at 22, index at 23 and the receipt id at
// 24..29.
constexpr PayloadField kPayment[] = {
    Text("descr", 0, 16), Bcd("amount", 16, 6), Bcd("type", 22, 1), Bcd("index", 23, 1), Bcd("receipt id", 24, 6)};
// The count leads; the items follow in 40-byte slots from byte 1.
constexpr PayloadField kItemListHead[] = {Bcd("item count", 0, 1)};
// 25 bytes: the payment's first 24 bytes, with a one-byte "mode" at 24 in place of the receipt id.
constexpr PayloadField kAdjustment[] = {
    Text("descr", 0, 16), Bcd("amount", 16, 6), Bcd("type", 22, 1), Bcd("index", 23, 1), Bcd("mode", 24, 1)};
// Names only byte 0. The Subtotal row declares 7 bytes, and no member covers bytes 1..6.
constexpr PayloadField kSubtotal[] = {Bcd("operation", 0, 1)};
// The sale item without its PLU number.
constexpr PayloadField kItemVoid[] = {
    Text("descr", 0, 24), Bcd("qty", 24, 6), Bcd("price", 30, 6), Bcd("section", 36, 1)};
// 58 bytes of alternating BCD and text parameters: 1 + 16 + 16 + 6 + 16 + 3.
constexpr PayloadField kInfoReceipt[] = {Bcd("type", 0, 1),    Text("param1", 1, 16), Text("param2", 17, 16),
                                         Bcd("param3", 33, 6), Text("param4", 39, 16), Bcd("param5", 55, 3)};
constexpr PayloadField kReceiptStatus[] = {Bcd("receipt id", 0, 6)};
// 25 bytes: the type byte and four six-byte parameters.
constexpr PayloadField kReport[] = {Bcd("type", 0, 1),    Bcd("param1", 1, 6),  Bcd("param2", 7, 6),
                                    Bcd("param3", 13, 6), Bcd("param4", 19, 6)};
// 26 bytes: the report layout with a mode byte inserted at 1, which moves each parameter one byte
// later.
constexpr PayloadField kEjReport[] = {Bcd("type", 0, 1),   Bcd("mode", 1, 1),    Bcd("param1", 2, 6),
                                      Bcd("param2", 8, 6), Bcd("param3", 14, 6), Bcd("param4", 20, 6)};
constexpr PayloadField kFiscalReport[] = {Bcd("type", 0, 1), Bcd("param1", 1, 6), Bcd("param2", 7, 6)};
constexpr PayloadField kDefineVat[] = {Bcd("vatId", 0, 1), Bcd("vatRate", 1, 2)};
// Its members end at byte 29, while the DefineSection row declares 36 bytes.
constexpr PayloadField kDefineSection[] = {Bcd("sectionId", 0, 1), Text("descr", 1, 16), Bcd("price", 17, 6),
                                           Bcd("vatId", 23, 1), Bcd("limit", 24, 6)};
// The barcode runs to the end of the payload; callers fill at most 16 bytes of it.
constexpr PayloadField kDefinePlu[] = {Bcd("pluId", 0, 3),     Text("descr", 3, 16), Bcd("price", 19, 6),
                                       Bcd("sectionId", 25, 1), Bcd("unit", 26, 4),   Text("barcode", 30, 22)};
constexpr PayloadField kHeaderLine[] = {Bcd("lineNo", 0, 1), Text("descr", 1, 32), Bcd("style", 33, 1)};
// The members fill 23 bytes against the 29 of the DefineTypeValue row. The currency, receipt limit
// and cashier layouts likewise leave their last six bytes unnamed.
constexpr PayloadField kTypeValue[] = {Bcd("type", 0, 1), Text("descr", 1, 16), Bcd("value", 17, 6)};
constexpr PayloadField kCurrency[] = {Bcd("currencyId", 0, 1), Text("descr", 1, 16), Bcd("rate", 17, 6)};
constexpr PayloadField kReceiptLimit[] = {Bcd("limit", 0, 6)};
// The four text bytes at 17..20 carry the cashier password, which is why its row passes kPassword.
constexpr PayloadField kCashier[] = {Bcd("cashierId", 0, 1), Text("descr", 1, 16), Text("password", 17, 4),
                                     Bcd("isactive", 21, 1)};
// "date" is day*10000 + month*100 + year, "time" hour*100 + minute.
constexpr PayloadField kDateTime[] = {Bcd("date", 0, 3), Bcd("time", 3, 2)};
constexpr PayloadField kReadVat[] = {Bcd("vatid", 0, 1)};
constexpr PayloadField kReadSection[] = {Bcd("sectionid", 0, 1)};
constexpr PayloadField kReadPlu[] = {Bcd("pluid", 0, 3)};
constexpr PayloadField kReadHeaderLine[] = {Bcd("lineno", 0, 1)};
constexpr PayloadField kReadTypeValue[] = {Bcd("type", 0, 1)};
constexpr PayloadField kReadCurrency[] = {Bcd("currencyid", 0, 1)};
constexpr PayloadField kReadCashier[] = {Bcd("cashierid", 0, 1)};
// The lead byte is the query kind. The DFE170 answer rows are chosen by that same byte, which
// reads back as "index".
constexpr PayloadField kDataQuery[] = {Bcd("index", 0, 1),    Bcd("param1", 1, 6),  Bcd("param2", 7, 6),
                                       Bcd("param3", 13, 6), Bcd("param4", 19, 6)};
// Two three-byte BCD passwords, old then new: six bytes.
constexpr PayloadField kChangePassword[] = {Bcd("old password", 0, 3), Bcd("new password", 3, 3)};
// A one-byte cashier id and a six-byte text password: seven bytes.
constexpr PayloadField kCashierLogin[] = {Bcd("cashierid", 0, 1), Text("password", 1, 6)};
constexpr PayloadField kAdminLogin[] = {Bcd("password", 0, 3)};
// Four BCD bytes of id, then six text bytes of password: ten bytes.
constexpr PayloadField kTechnicianLogin[] = {Bcd("technicianid", 0, 4), Text("password", 4, 6)};
// Eight bytes: a six-byte receipt id and a two-byte block number.
constexpr PayloadField kReceiptDetails[] = {Bcd("receiptId", 0, 6), Bcd("blockNo", 6, 2)};
constexpr PayloadField kPharmacyItem[] = {Text("tckn", 0, 11), Bcd("amount", 11, 6)};
// 132 bytes: three header fields (1 + 1 + 2) and a 128-byte text.
constexpr PayloadField kInfoLines[] = {Bcd("style", 0, 1), Bcd("location", 1, 1), Bcd("length", 2, 2),
                                       Text("text", 4, 128)};
constexpr PayloadField kBarcode[] = {Bcd("type", 0, 1), Text("barcode", 1, 16)};
// 50 bytes: display id, a 16-byte title, a 32-byte text and a mode byte at 49.
constexpr PayloadField kDisplayText[] = {Bcd("lcdId", 0, 1), Text("title", 1, 16), Text("text", 17, 32),
                                         Bcd("mode", 49, 1)};
constexpr PayloadField kFeedPaper[] = {Bcd("lineNum", 0, 1)};
// The raster arrives as 3600 hexadecimal digits.
constexpr PayloadField kLogo[] = {Bcd("status", 0, 1), Bcd("location", 1, 1), Bcd("width", 2, 4),
                                  Bcd("height", 6, 4), Hex("data", 10, 1800)};

// A row for a command that sends no data: an empty layout of size 0 that never carries a password.
constexpr RequestLayout None(CommandType type)
{
    return {type, RequestShape::None, {{}, 0}, false};
}
// carriesPassword defaults to false, so only the rows that pass kPassword mark their payload.
constexpr RequestLayout Fields(CommandType type, std::span<const PayloadField> fields, uint16_t size,
                               bool carriesPassword = false)
{
    return {type, RequestShape::Fields, {fields, size}, carriesPassword};
}
constexpr bool kPassword = true;

// Sizes repeat the command table's payload lengths; a test holds the two together.
constexpr RequestLayout kRequests[] = {
    Fields(CommandType::SellItem, kSaleItem, 40),
    Fields(CommandType::Payment, kPayment, 30),
    Fields(CommandType::ReceiptAdjustment, kAdjustment, 25),
    None(CommandType::VoidReceipt),
    Fields(CommandType::Subtotal, kSubtotal, 7),
    Fields(CommandType::VoidItem, kItemVoid, 37),
    Fields(CommandType::InfoReceipt, kInfoReceipt, 58),
    {CommandType::SellItemList, RequestShape::ItemList, {kItemListHead, 1201}, false},
    None(CommandType::OpenReceipt),
    Fields(CommandType::ReceiptStatus, kReceiptStatus, 6),
    None(CommandType::DailyZReport),
    Fields(CommandType::XOrZReport, kReport, 25),
    Fields(CommandType::EjReport, kEjReport, 26),
    Fields(CommandType::FiscalMemoryReport, kFiscalReport, 13),
    Fields(CommandType::DefineVat, kDefineVat, 3),
    Fields(CommandType::DefineSection, kDefineSection, 36),
    Fields(CommandType::DefinePlu, kDefinePlu, 52),
    Fields(CommandType::SetHeaderLine, kHeaderLine, 34),
    Fields(CommandType::DefineTypeValue, kTypeValue, 29),
    Fields(CommandType::DefineCurrency, kCurrency, 29),
    Fields(CommandType::SetReceiptLimit, kReceiptLimit, 12),
    Fields(CommandType::DefineCashier, kCashier, 28, kPassword),
    Fields(CommandType::SetDateTime, kDateTime, 5),
    Fields(CommandType::ReadVat, kReadVat, 1),
    Fields(CommandType::ReadSection, kReadSection, 1),
    Fields(CommandType::ReadPlu, kReadPlu, 3),
    Fields(CommandType::ReadHeaderLine, kReadHeaderLine, 1),
    Fields(CommandType::ReadTypeValue, kReadTypeValue, 1),
    Fields(CommandType::ReadCurrency, kReadCurrency, 1),
    None(CommandType::ReadReceiptLimit),
    Fields(CommandType::ReadCashier, kReadCashier, 1),
    None(CommandType::ReadDateTime),
    None(CommandType::ReadVersion),
    Fields(CommandType::DataQuery, kDataQuery, 25),
    Fields(CommandType::ChangePassword, kChangePassword, 6, kPassword),
    Fields(CommandType::CashierLogin, kCashierLogin, 7, kPassword),
    Fields(CommandType::AdminLogin, kAdminLogin, 3, kPassword),
    Fields(CommandType::TechnicianLogin, kTechnicianLogin, 10, kPassword),
    Fields(CommandType::ReceiptDetails, kReceiptDetails, 8),
    Fields(CommandType::PharmacyItem, kPharmacyItem, 17),
    Fields(CommandType::PrintInfoLines, kInfoLines, 132),
    Fields(CommandType::PrintBarcode, kBarcode, 17),
    None(CommandType::ReadAllSections),
    None(CommandType::ReadAllVats),
    None(CommandType::CloseBankBatch),
    Fields(CommandType::ShowDisplayText, kDisplayText, 50),
    None(CommandType::OpenDrawer),
    Fields(CommandType::FeedPaper, kFeedPaper, 1),
    Fields(CommandType::ProgramLogo, kLogo, 1810),
};
// Checks at compile time that the rows stand in type order, which FindRequestLayout depends on
// when it indexes the array by type.
static_assert(InTypeOrder(kRequests));

// The sale-item fields as a 40-byte layout for type 0 and for each item-list slot: 1 count byte +
// 30 × 40 = 1201, the SellItemList size.
constexpr PayloadLayout kSaleItemLayout{kSaleItem, kSaleItemSize};

}  // namespace

const RequestLayout* FindRequestLayout(uint32_t type)
{
    // Any type from 49 upward (the array's length) gives nullptr. Being unsigned, the type has no
    // negative values to reject.
    return type < std::size(kRequests) ? &kRequests[type] : nullptr;
}

// False both for unknown types and for rows without the flag. True only for DefineCashier,
// ChangePassword and the three logins.
bool RequestCarriesPassword(uint32_t type)
{
    const RequestLayout* row = FindRequestLayout(type);
    return row != nullptr && row->carriesPassword;
}

// A reference to a namespace-scope constant, which stays valid for the life of the program.
const PayloadLayout& SaleItemLayout()
{
    return kSaleItemLayout;
}

}  // namespace kv
