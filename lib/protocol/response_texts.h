// The register's response codes, and the two lookup tables of the daemon: the
// Turkish texts of the response codes and the command type of each reply group
// tag. Both are constant data: nothing fills them at start and nothing
// destroys them at exit.
#pragma once

#include <cstdint>
#include <string_view>

#include "to_underlying.h"

namespace kv {

// The two digits of a register's answer, one name for each code with a text.
enum class ResponseCode : uint8_t {
    Ok = 0,
    GeneralError = 1,
    PacketError = 2,
    CryptoError = 3,
    SequenceError = 4,  // not in this state (no receipt open, one still open, ...)
    NotOnSaleScreen = 7,
    NotAnswering = 9,  // also what the daemon gives for a busy register
    SecureAreaCommunication = 10,
    SecureAreaAuthentication = 11,
    SecureAreaCoverOpened = 12,
    SecureAreaMeshBroken = 13,
    SecureAreaBatteryDead = 14,
    MemoryAreaEmpty = 18,
    MemoryAreaNotEmpty = 19,
    FiscalMemoryCommunication = 20,
    FiscalMemoryNotSetUp = 21,
    NotFiscalised = 22,
    FiscalMemoryFull = 23,
    FiscalMemoryOfAnotherDevice = 24,
    FiscalMemoryData = 29,
    EjCardMissing = 30,
    EjNotSetUp = 31,
    EjNearlyFull = 32,
    EjFull = 33,
    EjOldOrClosed = 34,
    EjOfAnotherDevice = 35,
    EjData = 36,
    EjCommunication = 37,
    EjFullZReportOnly = 38,
    ReceiptLimitExceeded = 40,
    SectionLimitExceeded = 41,
    SectionNotDefined = 42,
    VatNotDefined = 43,
    PluNotDefined = 44,
    Overpayment = 45,  // more than the due in a payment type that gives no change
    TooManyItems = 46,
    VoidOfAdjustedItem = 47,  // an item with a discount or surcharge
    VoidOfPaidReceipt = 48,
    BankGeneralError = 50,
    BankCancelled = 51,
    BankApplicationRefused = 52,
    BankNoConnection = 53,
    BankRefused = 54,
    NoRecords = 60,
    PaperOutOrCoverOpen = 70,
    PrinterOverheated = 71,
    DateBeforeLastFiscal = 72,
    EventLogIntegrity = 73,
    TimeBeforeLastFiscal = 74,
    BarcodeTaken = 75,
    EventLogDeleted = 76,
    ClockReset = 77,
    ZReportWithPreviousEj = 78,
    ServiceMode = 79,
    DailyZReportLimit = 80,
    TooManyZReports = 81,
    OfflineTimeExceeded = 82,
    DailyMemoryRecovered = 83,
    ZReportFirst = 84,
    CashierLoginFirst = 85,
    AdminLoginFirst = 86,
    ServiceLoginFirst = 87,  // the technician's (authorised service) login
};

constexpr uint32_t kUnknownCommandType = 0xFF;

// The text of a two-digit response code in ISO-8859-9, as the register's own
// texts are; the empty text for a code without entry.
std::string_view errorMessageMap(int32_t code);

// The command type whose answer carries this reply group tag (FF8Exx), or
// kUnknownCommandType. The data query's answer tag is deliberately absent.
uint32_t tagCodeMap(uint32_t replyTag);

}  // namespace kv
