// A small, consistent register behind the virtual register's answers: its
// tables (sections, VAT rates, PLU entries, currencies, cashiers, header
// lines, type/value entries, the receipt limit), its clock, the open sale
// receipt with its items, adjustments and payments, the Z period with its
// receipt numbers and totals, the closed receipts and the electronic journal.
//
//   auto model = InstallStandardModel(reg);        // every command type answered
//   ...
//   EXPECT_EQ(model->State().open->items.size(), 2u);
//
// Money is in hundredths, quantities in ten-thousandths, VAT rates in
// hundredths of a percent, currency rates in ten-thousandths: the units of the
// payloads. Texts are ISO-8859-9 bytes. Sale prices include their VAT.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "register_protocol.h"

namespace kv {

class VirtualRegister;

struct SectionEntry {
    std::string descr;
    int64_t price = 0;
    int vatId = 0;
    int64_t limit = 0;  // largest amount of one item; 0: none
};

struct PluEntry {
    std::string descr;
    int64_t price = 0;
    int sectionId = 0;
    int unit = 0;
    std::string barcode;
};

struct HeaderLineEntry {
    std::string descr;
    int style = 1;
};

// A type/value entry, and a currency (value: its rate).
struct NamedValue {
    std::string descr;
    int64_t value = 0;
};

struct CashierEntry {
    std::string descr;
    std::string password;  // 4 characters
    int isactive = 1;      // 1 active, 2 inactive
};

struct ReceiptItem {
    std::string descr;
    int64_t qty = 0;
    int64_t price = 0;
    int section = 0;
    int plu = 0;
    int64_t amount = 0;  // qty x price, rounded
    int vatId = 0;       // of the section when sold
    int vatRate = 0;
    int64_t discount = 0;
    int64_t surcharge = 0;
    bool voided = false;
};

// A discount or surcharge on the subtotal.
struct ReceiptAdjustment {
    std::string descr;
    int type = 0;
    int64_t amount = 0;  // positive; a discount lowers the total
    bool discount = false;
};

struct ReceiptPayment {
    std::string descr;
    int type = 0;          // 1 cash, 2 cheque, 3 card, 4 ticket, 5 currency, 6 currency in lira
    int index = 0;         // the currency of types 5 and 6
    int64_t amount = 0;    // in lira
    int64_t foreign = 0;   // type 5: the amount in the currency
    int operatorId = 0;    // the cashier logged in
};

enum class ReceiptState : uint8_t { Open, Paid, Voided };

struct Receipt {
    int32_t id = 0;  // receipt number in bits 0-11, Z number in bits 12-23
    int zNo = 0;
    int receiptNo = 0;
    std::time_t opened = 0;
    std::time_t closed = 0;
    ReceiptState state = ReceiptState::Open;
    std::vector<ReceiptItem> items;
    std::vector<ReceiptAdjustment> adjustments;
    std::vector<ReceiptPayment> payments;
    int64_t change = 0;
    // Status queries that still find a card payment awaiting the bank.
    int approvalQueriesLeft = 0;
};

struct PluSales {
    int64_t qty = 0;
    int64_t amount = 0;
};

// The counters and totals of one Z period.
struct DayTotals {
    int surchargeQty = 0, discountQty = 0, itemCancelQty = 0;
    int fiscalReceipts = 0, nonfiscalReceipts = 0, saleReceipts = 0, voidReceipts = 0;
    int invoiceReceipts = 0, foodReceipts = 0, parkingReceipts = 0;
    std::array<int64_t, 12> sectionAmount{}, sectionQty{};
    int64_t surchargeTotal = 0, discountTotal = 0, cashTotal = 0, creditTotal = 0, cardTotal = 0;
    std::array<int64_t, 6> currencyTotal{}, currencyLocal{};
    int64_t voidReceiptTotal = 0, itemCancelTotal = 0, invoiceTotal = 0, foodTotal = 0;
    std::array<int64_t, 8> vatTotal{}, vatTotalVat{};
    int64_t zTotal = 0, zTotalVat = 0;
    int cashNum = 0, creditNum = 0, cardNum = 0, pharmacyNum = 0, advanceNum = 0, collectionNum = 0;
    int64_t pharmacyTotal = 0, advanceTotal = 0, collectionTotal = 0;
    std::map<int, PluSales> plu;
};

struct ZRecord {
    int zNo = 0;
    int receiptNo = 0;  // the Z report's own receipt number, the last of its period
    std::time_t time = 0;
    DayTotals totals;
    int64_t cumulativeTotal = 0, cumulativeVat = 0;
};

// One line of the electronic journal; its number is its index + 1.
struct EjLine {
    int zNo = 0;
    int receiptNo = 0;
    std::time_t time = 0;
    int style = 1;
    std::string text;  // at most 32 bytes
};

struct ModelState {
    std::map<int, int> vatRates;  // VAT id -> rate
    std::map<int, SectionEntry> sections;
    std::map<int, PluEntry> plus;
    std::map<int, HeaderLineEntry> headerLines;
    std::map<int, NamedValue> typeValues;
    std::map<int, NamedValue> currencies;  // value: the rate
    std::map<int, CashierEntry> cashiers;
    int64_t receiptLimit = 0;  // 0: none

    int adminPassword = 0;
    int technicianId = 0;
    std::string technicianPassword;
    int activeCashier = 0;  // 0: none logged in
    bool adminLoggedIn = false;
    bool technicianLoggedIn = false;

    std::string version;       // 16 characters at most
    std::string versionDescr;  // 48 characters at most
    std::time_t clockOffset = 0;     // set by the date command, added to the clock
    std::time_t lastFiscalTime = 0;  // the clock may not be set back before it

    int zNo = 1;  // the Z period in progress
    int lastReceiptNo = 0;
    std::optional<Receipt> open;
    std::map<int32_t, Receipt> receipts;  // closed sale receipts by id
    DayTotals day;
    std::vector<ZRecord> zReports;
    int64_t cumulativeTotal = 0, cumulativeVat = 0;
    std::vector<EjLine> journal;

    // Peripherals, as the last command left them.
    std::string displayTitle, displayText;
    int drawerOpenings = 0, paperLinesFed = 0, batchCloses = 0;
    struct Logo {
        int status = 0, location = 0, width = 0, height = 0;
        std::vector<uint8_t> raster;
    } logo;
};

struct ModelOptions {
    // Items a sale receipt holds (two blocks of 30 in the details).
    int maxReceiptItems = 60;
    // Status queries that report a card payment as awaiting the bank (4)
    // before it counts as completed (5).
    int cardApprovalQueries = 0;
    // Opening a sale receipt needs a cashier logged in ("85" otherwise).
    bool cashierLoginRequired = false;
    // The register's wall clock; the virtual register's clock when installed
    // with InstallStandardModel and this is empty.
    std::function<std::time_t()> clock;
};

// The tables of a freshly installed register: VAT rates 1-4, sections 1-4
// (one VAT rate each), two PLU entries, two currencies, two cashiers, three
// header lines, a receipt limit.
ModelState StandardModelState();

class RegisterModel {
public:
    explicit RegisterModel(ModelOptions options = {}, ModelState state = StandardModelState());

    // The answer to one command; refusals carry the register's response code.
    RegisterAnswer Answer(const RegisterCommand& command);

    // A copy of the state, for tests and tools.
    ModelState State() const;
    // Changes the state under the model's lock (a test's set-up).
    void Edit(const std::function<void(ModelState&)>& change);
    // The register's clock: the wall clock with the offset the date command set.
    std::time_t Now() const;

private:
    ModelOptions options_;
    mutable std::mutex mutex_;
    ModelState state_;
};

// Answers every command type of the register from a new model and returns it.
std::shared_ptr<RegisterModel> InstallStandardModel(VirtualRegister& reg, ModelOptions options = {});

}  // namespace kv
