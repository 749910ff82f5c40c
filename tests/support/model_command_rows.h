// One request of every command type for a register that answers from its
// standard model, in an order where each row builds on the rows above it (a
// receipt is opened, sold into, paid, read back, a Z report closes the
// period), with the answer's code and decoded members. Texts in the expected
// members are ISO-8859-9, as the register sends them.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "command_table.h"
#include "response_texts.h"

namespace kvtest {

// The register's clock for these rows: 14 March 2026, 10:15:00 in the time
// zone UTC (the register writes local dates and times).
constexpr std::time_t kModelClock = 1773483300;

// One step of the sequence: the command to send, its request, and what the register must answer.
// Amounts are in hundredths (250 is 2.50), qty in ten-thousandths (15000 is 1.5), and VAT rates in
// hundredths of a percent (800 is 8 %), as ELMA 1.5 x 2.50 and the rates of the comment above
// receipt 1 show. Receipt 1 reports itemCount 3 throughout although four items were sold, because
// the voided DETERJAN drops out.
struct ModelCommandRow {
    // The same type may recur; the DataQuery rows differ only by the index in their data.
    kv::CommandType type;
    // The request's members as JSON, "{}" for a command without parameters. Requests and answers
    // may order a date differently: SetDateTime sends 140326, and ReadDateTime then answers
    // 260314.
    std::string data;
    // Not always Ok: refusals such as VoidOfPaidReceipt or SectionNotDefined are rows of their
    // own, and the state they leave is what the next rows expect. Values sent earlier come back
    // later, e.g. PharmacyItem's 1000 and InfoReceipt's param3 25050 as pharmacy total and advance
    // total of data query 11.
    kv::ResponseCode code;
    // Non-ASCII letters are written as escapes; "AY\xDE" "E" is split so the E is not read as one
    // more hex digit of the escape.
    std::string members;  // "" for an answer without data
};

// The request for ProgramLogo: 3600 hex digits, that is 1800 bytes.
inline std::string LogoData()
{
    std::string hex(3600, '0');
    // Only the first four digits change, so the bytes begin FF 00 and all the rest stay zero.
    hex.replace(0, 4, "FF00");
    // The raw literal ends just after the data member's opening quote, so the hex lands between
    // the quotes.
    return R"({"status":1,"location":1,"width":384,"height":37,"data":")" + hex + R"("})";
}

// Receipt 1 of Z period 1 (id 1 | 1 << 12): ELMA 1.5 x 2.50, EKMEK (PLU 1) 10.00,
// DETERJAN 45.00 voided, DEFTER (PLU 3) 2 x 25.00 less 10 %: 3.75 + 10.00 + 45.00 = 58.75.
// VAT: 3.75 at 10 % (0.34), 10.00 at 1 % (0.10), 45.00 at 8 % (3.33).
inline const char* const kReceiptTotals =
    R"("date":260314,"time":1020,"receiptNo":1,"zNo":1,"totalVat":377,"netTotal":5875,)";

// Builds a fresh list on each call. The rows run as one session, and each expected answer depends
// on every row before it, so rows cannot be reordered or dropped alone. Example: Subtotal answers
// 5875 from ELMA 375, EKMEK 1000 and DEFTER 2 x 2500 less the adjustment's 500. The cash payment
// of 2000 leaves 3875, so VoidReceipt is refused with VoidOfPaidReceipt. The receipt stays open
// for the card payment of 3875, which completes it with change 0.
inline std::vector<ModelCommandRow> ModelCommandRows()
{
    using kv::CommandType;
    using kv::ResponseCode;
    // A std::string so that the raw literals around it join with +, since two const char* operands
    // cannot be added.
    const std::string totals = kReceiptTotals;
    // In data query 11 each VAT total includes its VAT: 1000 at 1 % carries 1000 x 1/101 = 10, 375
    // at 10 % carries 34, and 4500 at 8 % carries 333, summing to totalVat 377. The voided
    // DETERJAN shows only in item cancel total 4500, and section qty is the item qty over 100
    // (ELMA 15000 gives 150). In period 2 the first SellItem comes before OpenReceipt, so it is
    // refused. The next receipt is 8193, that is 1 | 2 << 12, and section 6 and PLU 9 were never
    // defined.
    return {
        // The standard tables.
        {CommandType::ReadVat, R"({"vatid":3})", ResponseCode::Ok, R"({"vatId":3,"vatRate":2000})"},
        {CommandType::ReadSection, R"({"sectionid":1})", ResponseCode::Ok,
         R"({"sectionId":1,"descr":"GIDA","price":0,"vatId":2,"limit":1000000})"},
        {CommandType::ReadPlu, R"({"pluid":1})", ResponseCode::Ok,
         R"({"pluId":1,"descr":"EKMEK","price":1000,"sectionId":3,"vatId":1,"barcode":"8690000000011"})"},
        {CommandType::ReadHeaderLine, R"({"lineno":2})", ResponseCode::Ok,
         "{\"lineNo\":2,\"descr\":\"ATAT\xDCRK CAD. NO:1\",\"style\":1}"},
        {CommandType::ReadTypeValue, R"({"type":1})", ResponseCode::Ok,
         R"({"type":1,"descr":"YEMEK KARTI","value":0})"},
        {CommandType::ReadCurrency, R"({"currencyid":1})", ResponseCode::Ok,
         R"({"currencyId":1,"descr":"USD","rate":325000})"},
        {CommandType::ReadReceiptLimit, "{}", ResponseCode::Ok, R"({"limit":2500000})"},
        {CommandType::ReadCashier, R"({"cashierid":1})", ResponseCode::Ok,
         "{\"cashierId\":1,\"descr\":\"AY\xDE" "E\",\"password\":\"1234\",\"isactive\":1}"},
        {CommandType::ReadDateTime, "{}", ResponseCode::Ok, R"({"date":260314,"time":1015})"},
        {CommandType::ReadVersion, "{}", ResponseCode::Ok, R"({"version":"VR 1.0.0","descr":"KV VIRTUAL REGISTER"})"},
        {CommandType::ReadAllSections, "{}", ResponseCode::Ok,
         R"({"sectionCount":4,"Sections":[{"sectionId":1,"descr":"GIDA","price":0,"vatid":2,"limit":1000000},)"
         R"({"sectionId":2,"descr":"TEMIZLIK","price":0,"vatid":3,"limit":1000000},)"
         R"({"sectionId":3,"descr":"EKMEK","price":0,"vatid":1,"limit":1000000},)"
         R"({"sectionId":4,"descr":"MUAF","price":0,"vatid":4,"limit":1000000}]})"},
        {CommandType::ReadAllVats, "{}", ResponseCode::Ok,
         R"({"vatCount":4,"Vats":[{"vatid":1,"vatRate":100},{"vatid":2,"vatRate":1000},)"
         R"({"vatid":3,"vatRate":2000},{"vatid":4,"vatRate":0}]})"},
        // Settings, before any sale of the period.
        {CommandType::DefineVat, R"({"vatId":5,"vatRate":800})", ResponseCode::Ok, ""},
        {CommandType::DefineSection, R"({"sectionId":5,"descr":"KIRTASIYE","price":0,"vatId":5,"limit":0})",
         ResponseCode::Ok, ""},
        {CommandType::DefinePlu,
         R"({"pluId":3,"descr":"DEFTER","price":2500,"sectionId":5,"unit":1,"barcode":"8690000000035"})",
         ResponseCode::Ok, ""},
        {CommandType::SetHeaderLine, R"({"lineNo":4,"descr":"TESEKKURLER","style":1})", ResponseCode::Ok, ""},
        {CommandType::DefineTypeValue, R"({"type":2,"descr":"TIP","value":5})", ResponseCode::Ok, ""},
        {CommandType::DefineCurrency, R"({"currencyId":3,"descr":"GBP","rate":410000})", ResponseCode::Ok, ""},
        {CommandType::SetReceiptLimit, R"({"limit":3000000})", ResponseCode::Ok, ""},
        {CommandType::DefineCashier, R"({"cashierId":3,"descr":"ALI","password":"4321","isactive":1})",
         ResponseCode::Ok, ""},
        {CommandType::SetDateTime, R"({"date":140326,"time":1020})", ResponseCode::Ok, ""},
        {CommandType::ReadDateTime, "{}", ResponseCode::Ok, R"({"date":260314,"time":1020})"},
        {CommandType::ChangePassword, R"({"old password":1234,"new password":4321})", ResponseCode::Ok, ""},
        {CommandType::AdminLogin, R"({"password":4321})", ResponseCode::Ok, ""},
        {CommandType::TechnicianLogin, R"({"technicianid":1,"password":"000000"})", ResponseCode::Ok, ""},
        {CommandType::CashierLogin, R"({"cashierid":1,"password":"1234"})", ResponseCode::Ok, ""},
        {CommandType::DataQuery, R"({"index":22,"param1":0,"param2":0,"param3":0,"param4":0})", ResponseCode::Ok,
         R"({"index":22,"value":1})"},
        {CommandType::DataQuery, R"({"index":20,"param1":0,"param2":0,"param3":0,"param4":0})", ResponseCode::Ok,
         R"({"index":20,"value":0})"},
        // Receipt 1.
        {CommandType::OpenReceipt, "{}", ResponseCode::Ok, R"({"receipt id":4097})"},
        {CommandType::SellItem, R"({"descr":"ELMA","qty":15000,"price":250,"section":1,"plu":0})",
         ResponseCode::Ok, ""},
        {CommandType::SellItemList,
         R"({"item count":2,"0":{"descr":"","qty":10000,"price":0,"section":0,"plu":1},)"
         R"("1":{"descr":"DETERJAN","qty":10000,"price":4500,"section":2,"plu":0}})",
         ResponseCode::Ok, ""},
        {CommandType::VoidItem, R"({"descr":"DETERJAN","qty":10000,"price":4500,"section":2})", ResponseCode::Ok, ""},
        {CommandType::SellItem, R"({"descr":"DEFTER","qty":20000,"price":2500,"section":5,"plu":3})",
         ResponseCode::Ok, ""},
        {CommandType::ReceiptAdjustment, R"({"descr":"INDIRIM","amount":1000,"type":1,"index":0,"mode":1})",
         ResponseCode::Ok, ""},
        {CommandType::Subtotal, R"({"operation":0})", ResponseCode::Ok, R"({"amount":5875})"},
        {CommandType::PharmacyItem, R"({"tckn":"12345678901","amount":1000})", ResponseCode::Ok, ""},
        {CommandType::PrintInfoLines, R"({"style":1,"location":1,"length":5,"text":"MERHABA"})", ResponseCode::Ok, ""},
        {CommandType::PrintBarcode, R"({"type":1,"barcode":"123456"})", ResponseCode::Ok, ""},
        {CommandType::ReceiptStatus, R"({"receipt id":4097})", ResponseCode::Ok,
         R"({"receipt status":3,"itemCount":3,"totalLoan":5875})"},
        {CommandType::Payment, R"({"descr":"","amount":2000,"type":1,"index":0,"receipt id":4097})", ResponseCode::Ok,
         R"({"receipt status":2,"change":0,"receipt id":4097,)" + totals +
             R"("paymentCash":2000,"paymentCCard":0,"paymentCredit":0,"paymentCurrency":0,"itemCount":3})"},
        {CommandType::VoidReceipt, "{}", ResponseCode::VoidOfPaidReceipt, ""},
        {CommandType::Payment, R"({"descr":"","amount":0,"type":3,"index":0,"receipt id":4097})", ResponseCode::Ok,
         R"({"receipt status":1,"change":0,"receipt id":4097,)" + totals +
             R"("paymentCash":2000,"paymentCCard":3875,"paymentCredit":0,"paymentCurrency":0,"itemCount":3})"},
        {CommandType::ReceiptStatus, R"({"receipt id":4097})", ResponseCode::Ok,
         R"({"receipt status":5,"itemCount":3,"totalLoan":0})"},
        {CommandType::ReceiptDetails, R"({"receiptId":4097,"blockNo":1})", ResponseCode::Ok,
         "{" + totals +
             R"("paymentCash":2000,"paymentCCard":3875,"paymentCredit":0,"paymentCurrency":0,"totalItemCount":3,)"
             R"("blockCount":1,"currentBlock":1,"itemCount":3,"Items":[)"
             R"({"descr":"ELMA","qty":15000,"price":250,"section":1,"plu":0,"discount":0,"surcharge":0},)"
             R"({"descr":"EKMEK","qty":10000,"price":1000,"section":3,"plu":1,"discount":0,"surcharge":0},)"
             R"({"descr":"DEFTER","qty":20000,"price":2500,"section":5,"plu":3,"discount":500,"surcharge":0}],)"
             R"("paymentItemCount":2,"paymentDetail":[{"type":1,"operatorId":1,"amount":2000,"descr":"NAKIT"},)"
             R"({"type":3,"operatorId":1,"amount":3875,"descr":"KREDI KARTI"}]})"},
        // Receipt 2: an advance payment's information receipt.
        {CommandType::InfoReceipt,
         R"({"type":4,"param1":"1234567890","param2":"AVANS","param3":25050,"param4":"","param5":0})",
         ResponseCode::Ok, ""},
        {CommandType::DataQuery, R"({"index":15,"param1":3,"param2":0,"param3":0,"param4":0})", ResponseCode::Ok,
         R"({"index":15,"pluNo":3,"qty":2000,"amount":4500})"},
        {CommandType::DataQuery, R"({"index":11,"param1":0,"param2":0,"param3":0,"param4":0})", ResponseCode::Ok,
         R"({"index":11,"date":260314,"time":1020,"receipt no":2,"z no":1,"ej no":1,"discount qty":100,)"
         R"("item cancel qty":100,"fiscal receipt num":1,"nonfiscal receipt num":1,"sale Receipt num":1,)"
         R"("section amount":[375,0,1000,0,4500,0,0,0,0,0,0,0],"section qty":[150,0,100,0,200,0,0,0,0,0,0,0],)"
         R"("section name":["GIDA","TEMIZLIK","EKMEK","MUAF","KIRTASIYE","","","","","","",""],)"
         R"("discount total":500,"cash total":2000,"credit card total":3875,"item cancel total":4500,)"
         R"("currency name":["USD","EUR","GBP","","",""],)"
         R"("vat total":[1000,375,0,0,4500,0,0,0],"vat rate":[100,1000,2000,0,800,0,0,0],)"
         R"("vat total vat":[10,34,0,0,333,0,0,0],"z total":5875,"z total vat":377,"cumulative total":5875,)"
         R"("credit card num":1,"cash num":1,"pharmacy num":1,"pharmacy total":1000,"advance num":1,)"
         R"("advance total":25050})"},
        // Peripherals and reports.
        {CommandType::CloseBankBatch, "{}", ResponseCode::Ok, ""},
        {CommandType::ShowDisplayText, R"({"lcdId":1,"title":"BASLIK","text":"MERHABA","mode":1})",
         ResponseCode::Ok, ""},
        {CommandType::OpenDrawer, "{}", ResponseCode::Ok, ""},
        {CommandType::FeedPaper, R"({"lineNum":3})", ResponseCode::Ok, ""},
        {CommandType::ProgramLogo, LogoData(), ResponseCode::Ok, ""},
        {CommandType::XOrZReport, R"({"type":1,"param1":0,"param2":0,"param3":0,"param4":0})", ResponseCode::Ok, ""},
        {CommandType::EjReport, R"({"type":1,"mode":1,"param1":0,"param2":0,"param3":0,"param4":0})",
         ResponseCode::Ok, ""},
        {CommandType::DailyZReport, "{}", ResponseCode::Ok, ""},
        {CommandType::FiscalMemoryReport, R"({"type":1,"param1":1,"param2":1})", ResponseCode::Ok, ""},
        {CommandType::DataQuery, R"({"index":16,"param1":1,"param2":0,"param3":0,"param4":0})", ResponseCode::Ok,
         R"({"index":16,"z index":1,"ej no":1,"date":260314,"time":1020,"z total":5875,"z total vat":377,)"
         R"("cumulative total":5875,"cumulative vat":377})"},
        {CommandType::DataQuery, R"({"index":12,"param1":1,"param2":0,"param3":0,"param4":0})", ResponseCode::Ok,
         R"({"index":12,"z no":1,"receipt no":3,"z total":5875,"sale Receipt num":1})"},
        {CommandType::DataQuery, R"({"index":17,"param1":0,"param2":0,"param3":0,"param4":0})", ResponseCode::Ok,
         R"({"index":17,"firstZ z no":1,"firstZ receipt no":3,"firstZ date":260314,"firstZ time":1020,)"
         R"("lastZ z no":1,"lastZ receipt no":3,"firstSale z no":1,"firstSale receipt no":1,)"
         R"("firstSale date":260314,"lastSale z no":1,"lastSale receipt no":1,"lastSale time":1020})"},
        // The Z report is journal lines 29-33: 22 lines of receipt 1, 6 of receipt 2 before it.
        {CommandType::DataQuery, R"({"index":18,"param1":1,"param2":3,"param3":1,"param4":3})", ResponseCode::Ok,
         R"({"index":18,"begin line no":29,"end line no":34})"},
        {CommandType::DataQuery, R"({"index":19,"param1":29,"param2":1,"param3":0,"param4":0})", ResponseCode::Ok,
         R"({"index":19,"line no":29,"style":2,"line string":"Z RAPORU"})"},
        // Period 2: refusals with the register's codes.
        {CommandType::SellItem, R"({"descr":"ELMA","qty":10000,"price":100,"section":1,"plu":0})",
         ResponseCode::SequenceError, ""},
        {CommandType::OpenReceipt, "{}", ResponseCode::Ok, R"({"receipt id":8193})"},
        {CommandType::SellItem, R"({"descr":"KALEM","qty":10000,"price":100,"section":6,"plu":0})",
         ResponseCode::SectionNotDefined, ""},
        {CommandType::SellItem, R"({"descr":"","qty":10000,"price":0,"section":0,"plu":9})",
         ResponseCode::PluNotDefined, ""},
        {CommandType::VoidReceipt, "{}", ResponseCode::Ok, ""},
        {CommandType::ReceiptStatus, R"({"receipt id":8193})", ResponseCode::Ok,
         R"({"receipt status":1,"itemCount":0,"totalLoan":0})"},
    };
}

}  // namespace kvtest
