// The 49 register command types: request group tag, data tag and payload length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "to_underlying.h"

namespace kv {

// The number a request names as its "type", one name each.
enum class CommandType : uint8_t {
    SellItem = 0,
    Payment = 1,
    ReceiptAdjustment = 2,  // discount or surcharge on the receipt
    VoidReceipt = 3,
    Subtotal = 4,
    VoidItem = 5,
    InfoReceipt = 6,
    SellItemList = 7,
    OpenReceipt = 8,
    ReceiptStatus = 9,
    DailyZReport = 10,
    XOrZReport = 11,
    EjReport = 12,  // electronic journal
    FiscalMemoryReport = 13,
    DefineVat = 14,
    DefineSection = 15,
    DefinePlu = 16,
    SetHeaderLine = 17,
    DefineTypeValue = 18,
    DefineCurrency = 19,
    SetReceiptLimit = 20,
    DefineCashier = 21,
    SetDateTime = 22,
    ReadVat = 23,
    ReadSection = 24,
    ReadPlu = 25,
    ReadHeaderLine = 26,
    ReadTypeValue = 27,
    ReadCurrency = 28,
    ReadReceiptLimit = 29,
    ReadCashier = 30,
    ReadDateTime = 31,
    ReadVersion = 32,
    DataQuery = 33,
    ChangePassword = 34,
    CashierLogin = 35,
    AdminLogin = 36,
    TechnicianLogin = 37,
    ReceiptDetails = 38,
    PharmacyItem = 39,
    PrintInfoLines = 40,
    PrintBarcode = 41,
    ReadAllSections = 42,
    ReadAllVats = 43,
    CloseBankBatch = 44,
    ShowDisplayText = 45,
    OpenDrawer = 46,
    FeedPaper = 47,
    ProgramLogo = 48,
};

constexpr uint32_t kCommandTypeCount = 49;
static_assert(ToUnderlying(CommandType::ProgramLogo) + 1 == kCommandTypeCount);

// True for a table indexed by command type: one row per type, each row's
// `type` equal to its position.
template <typename Row, std::size_t N>
constexpr bool InTypeOrder(const Row (&rows)[N])
{
    if (N != kCommandTypeCount)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (ToUnderlying(rows[i].type) != i)
            return false;
    }
    return true;
}

struct CommandInfo {
    CommandType type;
    uint32_t groupTag;       // FF8Bxx
    uint32_t dataTag;        // DFE1xx, or 0: the message carries no data item
    uint32_t payloadLength;  // plain bytes before encryption
    // False only for the data query, whose answer tag is not announced as a
    // message kind to clients.
    bool inReplyTagTable;
};

// The row of a command type, or nullptr for a type above 48.
const CommandInfo* FindCommand(uint32_t type);

// The answer's group tag: the middle byte 8B becomes 8E (FF8B01 -> FF8E01).
constexpr uint32_t ReplyTagOf(uint32_t requestGroupTag)
{
    return (requestGroupTag & ~uint32_t{0xF00}) | 0xE00;
}

}  // namespace kv
