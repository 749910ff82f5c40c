#include "command_layouts.h"

namespace kv {
namespace {

using namespace layout;

// Member names are exact: the read commands spell some of them in lower case
// where the define commands do not ("vatid" and "vatId", ...).
constexpr PayloadField kSaleItem[] = {
    Text("descr", 0, 24), Bcd("qty", 24, 6), Bcd("price", 30, 6), Bcd("section", 36, 1), Bcd("plu", 37, 3)};
constexpr PayloadField kPayment[] = {
    Text("descr", 0, 16), Bcd("amount", 16, 6), Bcd("type", 22, 1), Bcd("index", 23, 1), Bcd("receipt id", 24, 6)};
// The count leads; the items follow in 40-byte slots from byte 1.
constexpr PayloadField kItemListHead[] = {Bcd("item count", 0, 1)};
constexpr PayloadField kAdjustment[] = {
    Text("descr", 0, 16), Bcd("amount", 16, 6), Bcd("type", 22, 1), Bcd("index", 23, 1), Bcd("mode", 24, 1)};
constexpr PayloadField kSubtotal[] = {Bcd("operation", 0, 1)};
// The sale item without its PLU number.
constexpr PayloadField kItemVoid[] = {
    Text("descr", 0, 24), Bcd("qty", 24, 6), Bcd("price", 30, 6), Bcd("section", 36, 1)};
constexpr PayloadField kInfoReceipt[] = {Bcd("type", 0, 1),    Text("param1", 1, 16), Text("param2", 17, 16),
                                         Bcd("param3", 33, 6), Text("param4", 39, 16), Bcd("param5", 55, 3)};
constexpr PayloadField kReceiptStatus[] = {Bcd("receipt id", 0, 6)};
constexpr PayloadField kReport[] = {Bcd("type", 0, 1),    Bcd("param1", 1, 6),  Bcd("param2", 7, 6),
                                    Bcd("param3", 13, 6), Bcd("param4", 19, 6)};
constexpr PayloadField kEjReport[] = {Bcd("type", 0, 1),   Bcd("mode", 1, 1),    Bcd("param1", 2, 6),
                                      Bcd("param2", 8, 6), Bcd("param3", 14, 6), Bcd("param4", 20, 6)};
constexpr PayloadField kFiscalReport[] = {Bcd("type", 0, 1), Bcd("param1", 1, 6), Bcd("param2", 7, 6)};
constexpr PayloadField kDefineVat[] = {Bcd("vatId", 0, 1), Bcd("vatRate", 1, 2)};
constexpr PayloadField kDefineSection[] = {Bcd("sectionId", 0, 1), Text("descr", 1, 16), Bcd("price", 17, 6),
                                           Bcd("vatId", 23, 1), Bcd("limit", 24, 6)};
// The barcode runs to the end of the payload; callers fill at most 16 bytes of it.
constexpr PayloadField kDefinePlu[] = {Bcd("pluId", 0, 3),     Text("descr", 3, 16), Bcd("price", 19, 6),
                                       Bcd("sectionId", 25, 1), Bcd("unit", 26, 4),   Text("barcode", 30, 22)};
constexpr PayloadField kHeaderLine[] = {Bcd("lineNo", 0, 1), Text("descr", 1, 32), Bcd("style", 33, 1)};
constexpr PayloadField kTypeValue[] = {Bcd("type", 0, 1), Text("descr", 1, 16), Bcd("value", 17, 6)};
constexpr PayloadField kCurrency[] = {Bcd("currencyId", 0, 1), Text("descr", 1, 16), Bcd("rate", 17, 6)};
constexpr PayloadField kReceiptLimit[] = {Bcd("limit", 0, 6)};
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
constexpr PayloadField kDataQuery[] = {Bcd("index", 0, 1),    Bcd("param1", 1, 6),  Bcd("param2", 7, 6),
                                       Bcd("param3", 13, 6), Bcd("param4", 19, 6)};
constexpr PayloadField kChangePassword[] = {Bcd("old password", 0, 3), Bcd("new password", 3, 3)};
constexpr PayloadField kCashierLogin[] = {Bcd("cashierid", 0, 1), Text("password", 1, 6)};
constexpr PayloadField kAdminLogin[] = {Bcd("password", 0, 3)};
constexpr PayloadField kTechnicianLogin[] = {Bcd("technicianid", 0, 4), Text("password", 4, 6)};
constexpr PayloadField kReceiptDetails[] = {Bcd("receiptId", 0, 6), Bcd("blockNo", 6, 2)};
constexpr PayloadField kPharmacyItem[] = {Text("tckn", 0, 11), Bcd("amount", 11, 6)};
constexpr PayloadField kInfoLines[] = {Bcd("style", 0, 1), Bcd("location", 1, 1), Bcd("length", 2, 2),
                                       Text("text", 4, 128)};
constexpr PayloadField kBarcode[] = {Bcd("type", 0, 1), Text("barcode", 1, 16)};
constexpr PayloadField kDisplayText[] = {Bcd("lcdId", 0, 1), Text("title", 1, 16), Text("text", 17, 32),
                                         Bcd("mode", 49, 1)};
constexpr PayloadField kFeedPaper[] = {Bcd("lineNum", 0, 1)};
// The raster arrives as 3600 hexadecimal digits.
constexpr PayloadField kLogo[] = {Bcd("status", 0, 1), Bcd("location", 1, 1), Bcd("width", 2, 4),
                                  Bcd("height", 6, 4), Hex("data", 10, 1800)};

constexpr RequestLayout None(uint32_t type)
{
    return {type, RequestShape::None, {{}, 0}, false};
}
constexpr RequestLayout Fields(uint32_t type, std::span<const PayloadField> fields, uint16_t size,
                               bool carriesPassword = false)
{
    return {type, RequestShape::Fields, {fields, size}, carriesPassword};
}
constexpr bool kPassword = true;

// Sizes repeat the command table's payload lengths; a test holds the two together.
constexpr RequestLayout kRequests[] = {
    Fields(0, kSaleItem, 40),
    Fields(1, kPayment, 30),
    Fields(2, kAdjustment, 25),
    None(3),
    Fields(4, kSubtotal, 7),
    Fields(5, kItemVoid, 37),
    Fields(6, kInfoReceipt, 58),
    {7, RequestShape::ItemList, {kItemListHead, 1201}, false},
    None(8),
    Fields(9, kReceiptStatus, 6),
    None(10),
    Fields(11, kReport, 25),
    Fields(12, kEjReport, 26),
    Fields(13, kFiscalReport, 13),
    Fields(14, kDefineVat, 3),
    Fields(15, kDefineSection, 36),
    Fields(16, kDefinePlu, 52),
    Fields(17, kHeaderLine, 34),
    Fields(18, kTypeValue, 29),
    Fields(19, kCurrency, 29),
    Fields(20, kReceiptLimit, 12),
    Fields(21, kCashier, 28, kPassword),
    Fields(22, kDateTime, 5),
    Fields(23, kReadVat, 1),
    Fields(24, kReadSection, 1),
    Fields(25, kReadPlu, 3),
    Fields(26, kReadHeaderLine, 1),
    Fields(27, kReadTypeValue, 1),
    Fields(28, kReadCurrency, 1),
    None(29),
    Fields(30, kReadCashier, 1),
    None(31),
    None(32),
    Fields(33, kDataQuery, 25),
    Fields(34, kChangePassword, 6, kPassword),
    Fields(35, kCashierLogin, 7, kPassword),
    Fields(36, kAdminLogin, 3, kPassword),
    Fields(37, kTechnicianLogin, 10, kPassword),
    Fields(38, kReceiptDetails, 8),
    Fields(39, kPharmacyItem, 17),
    Fields(40, kInfoLines, 132),
    Fields(41, kBarcode, 17),
    None(42),
    None(43),
    None(44),
    Fields(45, kDisplayText, 50),
    None(46),
    Fields(47, kFeedPaper, 1),
    Fields(48, kLogo, 1810),
};
static_assert(std::size(kRequests) == 49);

constexpr PayloadLayout kSaleItemLayout{kSaleItem, kSaleItemSize};

}  // namespace

const RequestLayout* FindRequestLayout(uint32_t type)
{
    return type < std::size(kRequests) ? &kRequests[type] : nullptr;
}

bool RequestCarriesPassword(uint32_t type)
{
    const RequestLayout* row = FindRequestLayout(type);
    return row != nullptr && row->carriesPassword;
}

const PayloadLayout& SaleItemLayout()
{
    return kSaleItemLayout;
}

}  // namespace kv
