// The sales road end to end: the easy exports through the JSON command
// interface and the process-wide daemon to a virtual register on a
// pseudo-terminal and back, each on a register of its own.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "charset.h"
#include "own_register_test.h"
#include "response_texts.h"
#include "trust_anchors.h"
#include "worker_thread.h"

namespace kvtest {
namespace {

// A call's result when the values it read are wrong.
constexpr int kWrongValue = -9999;

// A call that fails keeps its own code. A call that succeeds but read wrong values returns
// kWrongValue. For example, (0, false) gives -9999, and (-1, anything) gives -1. A table row can
// therefore state 0 as its expected result and still check the values.
int Checked(int result, bool valuesRight)
{
    return result != 0 || valuesRight ? result : kWrongValue;
}

// A field of a packed record, by value (a reference to it could be misaligned).
template <typename T>
T Read(T value)
{
    // gtest's equality assertions bind their arguments by const reference, so a packed member
    // passed directly would be bound in place. Here the parameter is a copy.
    return value;
}

bool Near(double a, double b)
{
    // The check is an absolute tolerance, not a relative one. It suits the small magnitudes read
    // back here, such as 8.0, 41.5 and 1000.5.
    return std::fabs(a - b) < 1e-9;
}

// One row of the table: a label for SCOPED_TRACE, a call on the test's terminal, and the exact
// code it must return, which may be an error.
struct EndToEndCase {
    const char* name;
    int (*call)(const char* terminal);
    int expected;
};

// In order, on one register: each row may rely on those above it.
const EndToEndCase kTableCalls[] = {
    {"LoginAdmin", [](const char* t) { return KV_login_admin(t, 1234); }, 0},
    {"LoginAdminRefused", [](const char* t) { return KV_login_admin(t, 1); }, -1},
    {"SetDatetime", [](const char* t) { return KV_set_datetime(t, static_cast<uint32_t>(std::time(nullptr))); }, 0},
    {"SetCashier", [](const char* t) { return KV_set_cashier(t, 3, "ALİ", "4321", CASHIER_STATUS_ACTIVE); }, 0},
    {"GetCashier",
     [](const char* t) {
         // std::string(c.descr) needs descr to be null-terminated, but the password is read as
         // exactly four characters.
         TCashierInfo c{};
         const int r = KV_get_cashier(t, 3, &c);
         return Checked(r, std::string(c.descr) == "ALİ" && std::string(c.password, 4) == "4321" && c.status == 1);
     },
     0},
    {"LoginCashier", [](const char* t) { return KV_login_cashier(t, 3, "4321"); }, 0},
    {"GetActiveCashier",
     [](const char* t) {
         TCashierInfo c{};
         const int r = KV_get_active_cashier(t, &c);
         return Checked(r, c.id == 3);
     },
     0},
    {"SetSection", [](const char* t) { return KV_set_section_table(t, "MANAV", 5, 0.0, 2, 500.0); }, 0},
    {"GetSectionEntry",
     [](const char* t) {
         TSectionTable s{};
         const int r = KV_get_section_entry(t, 5, &s);
         return Checked(r, std::string(s.descr) == "MANAV" && s.vat_id == 2 && Near(s.limit, 500.0));
     },
     0},
    {"GetSectionsTable",
     [](const char* t) {
         sections_table s{};
         const int r = KV_get_sections_table(t, &s);
         // Section 5 is the one set two rows above. It appears as the fifth entry, index 4, of a
         // five-entry table.
         return Checked(r, s.count == 5 && s.sections[4].id == 5);
     },
     0},
    {"CsGetSectionTable",
     [](const char* t) {
         cs_section_entry s{};
         const int r = CS_KV_get_section_table(t, 5, &s);
         // The CS records carry scaled integers: the limit of 500.0 set above reads back as 50000.
         return Checked(r, s.limit == 50000);
     },
     0},
    {"CsGetSectionsTable",
     [](const char* t) {
         cs_sections_table s{};
         const int r = CS_KV_get_sections_table(t, &s);
         return Checked(r, s.count == 5 && s.sections[0].vat_id == 2);
     },
     0},
    {"SectionOfUnknownVat", [](const char* t) { return KV_set_section_table(t, "X", 6, 0.0, 8, 0.0); }, -43},
    {"SetVatTable", [](const char* t) { return KV_set_vat_table(t, 4, 8.0); }, 0},
    {"GetVatRate",
     [](const char* t) {
         double rate = 0;
         const int r = KV_get_vat_rate(t, 4, &rate);
         return Checked(r, Near(rate, 8.0));
     },
     0},
    {"GetVatsTable",
     [](const char* t) {
         vats_table v{};
         const int r = KV_get_vats_table(t, &v);
         return Checked(r, v.count == 4 && Near(v.vats[2].rate, 20.0));
     },
     0},
    {"CsGetVatsTable",
     [](const char* t) {
         cs_vats_table v{};
         const int r = CS_KV_get_vats_table(t, &v);
         // The VAT rate of 8.0 set above comes back as 800 in the CS table, the same factor as the
         // section limit.
         return Checked(r, v.count == 4 && v.vats[3].rate == 800);
     },
     0},
    {"SetCurrencyTable", [](const char* t) { return KV_set_currency_table(t, 3, "GBP", 41.5); }, 0},
    {"SetCurrencyTableOfTheLira", [](const char* t) { return KV_set_currency_table(t, CURRENCY_TL, "TL", 1.0); }, -1},
    {"GetCurrencyTable",
     [](const char* t) {
         TCurrencyTable c{};
         const int r = KV_get_currency_table(t, 3, &c);
         return Checked(r, c.id == 3 && Near(c.rate, 41.5));
     },
     0},
    {"CsGetCurrencyTable",
     [](const char* t) {
         cs_currency_entry c{};
         const int r = CS_KV_get_currency_table(t, 1, &c);
         return Checked(r, std::string(c.descr) == "USD" && c.rate == 325000);
     },
     0},
    {"GetAllCurrencyTables",
     [](const char* t) {
         TCurrencyTable* table = nullptr;
         int count = 0;
         const int r = KV_get_all_currency_tables(t, &table, &count);
         // Currency 3, set two rows above, appears as the third entry of a three-entry list.
         return Checked(r, count == 3 && table != nullptr && table[2].id == 3);
     },
     0},
    {"SetReceiptLimit", [](const char* t) { return KV_set_receipt_limit(t, 1000.5); }, 0},
    {"GetReceiptLimit",
     [](const char* t) {
         double limit = 0;
         const int r = KV_get_receipt_limit(t, &limit);
         return Checked(r, Near(limit, 1000.5));
     },
     0},
    {"CsSetReceiptLimit", [](const char* t) { return CS_KV_set_receipt_limit(t, 2500000); }, 0},
    {"SetHeaderLine", [](const char* t) { return KV_set_header_line(t, 4, "KV ŞUBE", HEADER_STYLE_BOLD); }, 0},
    {"SetHeaderLineZero", [](const char* t) { return KV_set_header_line(t, 0, "X", HEADER_STYLE_NORMAL); }, -1},
    {"GetHeaderLine",
     [](const char* t) {
         THeaderInfo h{};
         const int r = KV_get_header_line(t, 4, &h);
         return Checked(r, std::string(h.descr) == "KV ŞUBE" && h.line_no == 4 && h.style == HEADER_STYLE_BOLD);
     },
     0},
    {"GetPluEntry",
     [](const char* t) {
         plu_entry p{};
         const int r = KV_get_plu_entry(t, 1, &p);
         return Checked(r, std::string(p.descr) == "EKMEK" && Near(p.price, 10.0) && p.section_id == 3);
     },
     0},
    {"CsGetPluEntry",
     [](const char* t) {
         cs_plu_entry p{};
         const int r = CS_KV_get_plu_entry(t, 2, &p);
         return Checked(r, p.price == 500 && std::string(p.barcode) == "8690000000028");
     },
     0},
    {"GetPluEntryUnknown",
     [](const char* t) {
         plu_entry p{};
         return KV_get_plu_entry(t, 9, &p);
     },
     -1},
    {"GetOkcSoftwareVersion",
     [](const char* t) {
         char* version = nullptr;
         const int r = KV_get_okc_software_version(t, &version);
         return Checked(r, version != nullptr && std::string(version) == "VR 1.0.0");
     },
     0},
    {"PaymentTimeout",
     [](const char*) {
         // The timeout is process-wide (the call takes no terminal), so whatever it is set to
         // holds for every register. The row sets 120 before returning, whatever r was.
         const int r = KV_set_payment_timeout(60);
         const bool kept = KV_get_payment_timeout() == 60;
         KV_set_payment_timeout(120);
         return Checked(r, kept);
     },
     0},
    // A receipt, voided before it is paid.
    {"Begin", [](const char* t) { return KV_begin_sale_receipt(t) == 4097 ? 0 : kWrongValue; }, 0},
    {"SetVatTableWithAReceiptOpen", [](const char* t) { return KV_set_vat_table(t, 4, 9.0); }, -4},
    {"PrintItem", [](const char* t) { return KV_print_receipt_product_item(t, "ELMA", 0, 2.0, 1, 5.0); }, 0},
    {"PrintItemByVatOfTwoSections",
     [](const char* t) { return KV_print_receipt_product_item_by_vat(t, 4097, 10.0, "ELMA", 0, 1.0, 5.0); },
     KV_ERROR_MULTIPLE_SECTION_FOR_TAX},
    {"PrintItemVoid", [](const char* t) { return KV_print_item_void(t, "ELMA", 0, 5.0, 1, 2.0); }, 0},
    {"PrintItemVoidOfNothingSold", [](const char* t) { return KV_print_item_void(t, "ARMUT", 0, 5.0, 1, 2.0); }, -1},
    {"QueryReceiptStatus",
     [](const char* t) {
         TReceiptStatus s{};
         const int r = KV_query_receipt_status(t, 4097, &s);
         // This row expects status 2 for the receipt left open after its item was voided.
         return Checked(r, s.status_code == 2);
     },
     0},
    {"PrintReceiptVoid", [](const char* t) { return KV_print_receipt_void(t); }, 0},
    {"PrintReceiptVoidOfNone", [](const char* t) { return KV_print_receipt_void(t); }, -4},
    {"GetZno",
     [](const char* t) {
         int z = 0, n = 0;
         // The two results are added so that one row checks both calls. The voided receipt reads
         // back as Z 1, receipt 1.
         const int r = KV_get_zno(t, 4097, &z) + KV_get_receiptno(t, 4097, &n);
         return Checked(r, z == 1 && n == 1);
     },
     0},
    {"LibraryVersions",
     [](const char*) {
         char* external = nullptr;
         char* easy = nullptr;
         // Both calls' results are summed, then both returned strings must match exactly.
         const int r = KV_get_libAppExternal_version(&external) + KV_get_libAppExternalEasy_version(&easy);
         return Checked(r, std::string(external) == "1.3" && std::string(easy) == "1.0.0.10");
     },
     0},
};

class EasyEndToEnd : public OwnRegisterTest {};

TEST_F(EasyEndToEnd, EveryExportAnswersAsTheRegisterDoes)
{
    // Rows run in table order on this test's single register, so a failure early in the table can
    // cause later rows to fail as well.
    for (const EndToEndCase& c : kTableCalls) {
        // SCOPED_TRACE attaches the row's name to any failure inside the loop body.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Quietly([&] { return c.call(T()); }), c.expected);
    }
}

TEST_F(EasyEndToEnd, ACompleteSale)
{
    ASSERT_EQ(Quietly([&] { return KV_login_cashier(T(), 1, "1234"); }), 0);
    const int receiptId = Quietly([&] { return KV_begin_sale_receipt(T()); });
    ASSERT_EQ(receiptId, 4097);
    // The subtotal of 45.0 is 2.0 × 10.0 = 20.0 for EKMEK, plus 1.5 × 20.0 = 30.0 for SABUN, minus
    // the 5.0 subtotal discount below.
    EXPECT_EQ(Quietly([&] { return KV_print_receipt_product_item(T(), "EKMEK", 0, 2.0, 3, 10.0); }), 0);
    EXPECT_EQ(Quietly([&] { return KV_print_receipt_product_item_by_vat(T(), receiptId, 20.0, "SABUN", 0, 1.5, 20.0); }),
              0);
    EXPECT_EQ(Quietly([&] {
                  return KV_receipt_adjustment_by_section(T(), "İNDİRİM", ADJUSTMENT_BY_AMOUNT, DISCOUNT_SUBTOTAL, 5.0,
                                                          0, receiptId);
              }),
              0);
    double subtotal = 0;
    EXPECT_EQ(Quietly([&] { return KV_receipt_subtotal(T(), receiptId, &subtotal, 1); }), 0);
    EXPECT_DOUBLE_EQ(subtotal, 45.0);
    // Tendering 50.0 against 45.0 leaves 5.0 change. The model keeps the 50.00 tendered, as 5000
    // in hundredths.
    EXPECT_EQ(Quietly([&] { return KV_payment_item(T(), "NAKİT", PAYMENT_TYPE_CASH, 50.0, 0, receiptId); }), 0);
    TReceiptStatus status{};
    EXPECT_EQ(Quietly([&] { return KV_query_receipt_status(T(), receiptId, &status); }), 0);
    EXPECT_EQ(status.status_code, 5);
    EXPECT_STREQ(status.descr, "Ödeme tamamlandı");

    TSaleReceiptDetails details{};
    EXPECT_EQ(Quietly([&] { return KV_get_sale_receipt_details(T(), receiptId, &details); }), 0);
    EXPECT_EQ(details.item_count, 2);
    EXPECT_EQ(details.items[1].section, 2) << "sold by VAT rate on the section of 20 %";
    EXPECT_DOUBLE_EQ(Read(details.payment_cash), 45.0) << "less the change";
    cs_sale_receipt_details cs{};
    EXPECT_EQ(Quietly([&] { return CS_KV_get_sale_receipt_details_with_receipt_zno(T(), 1, 1, &cs); }), 0);
    // The CS record gives SABUN's 1.5 as 15000 and the net 45.0 as 4500 in hundredths.
    EXPECT_EQ(cs.items[1].qty, 15000);
    EXPECT_EQ(cs.net_total, 4500);
    const kv::ModelState state = model->State();
    EXPECT_FALSE(state.open.has_value());
    EXPECT_EQ(state.receipts.at(receiptId).payments.at(0).amount, 5000);
}

TEST_F(EasyEndToEnd, ALongReceiptIsReadBackInTwoBlocks)
{
    ASSERT_EQ(Quietly([&] { return KV_begin_sale_receipt(T()); }), 4097);
    for (int n = 0; n < 45; ++n) {
        const std::string name = "KALEM " + std::to_string(n);
        // All 45 lines at 1.0 make 45.0, paid exactly below, so the receipt closes with no change.
        ASSERT_EQ(Quietly([&] { return KV_print_receipt_product_item(T(), name.c_str(), 0, 1.0, 1, 1.0); }), 0) << n;
    }
    payment_result paid{};
    ASSERT_EQ(Quietly([&] { return KV_payment_item_detailed(T(), "NAKİT", PAYMENT_TYPE_CASH, 45.0, 0, 4097, &paid); }),
              0);
    EXPECT_EQ(paid.receipt_state, 1);
    TSaleReceiptDetails details{};
    EXPECT_EQ(Quietly([&] { return KV_get_sale_receipt_details_with_receipt_zno(T(), 1, 1, &details); }), 0);
    EXPECT_EQ(details.item_count, 45);
    // Indexes 29 and 44, the last item, must read back too, not only the first entries.
    EXPECT_STREQ(details.items[29].descr, "KALEM 29");
    EXPECT_STREQ(details.items[44].descr, "KALEM 44");
}

std::mutex cardMutex;
std::condition_variable cardDone;
// -9999 marks "no callback yet". The wait below ends as soon as the callback stores anything else,
// including an error.
int cardResult = -9999;
payment_result cardAnswer{};

void OnCardPayment(int result, const payment_result* answer)
{
    std::lock_guard<std::mutex> lock(cardMutex);
    cardResult = result;
    // The record is copied while the callback runs, under the same mutex that the waiting test
    // holds when it reads.
    cardAnswer = *answer;
    cardDone.notify_all();
}

TEST_F(EasyEndToEnd, ACardPaymentIsReportedThroughTheCallback)
{
    ASSERT_EQ(Quietly([&] { return KV_begin_sale_receipt(T()); }), 4097);
    ASSERT_EQ(Quietly([&] { return KV_print_receipt_product_item(T(), "SU", 0, 1.0, 1, 12.5); }), 0);
    // The call returns once the payment is started. Its outcome arrives later, on another thread,
    // through OnCardPayment.
    ASSERT_EQ(KV_payment_item_credit_detailed(T(), "KART", 12.5, 0, 4097, OnCardPayment), 0);
    {
        std::unique_lock<std::mutex> lock(cardMutex);
        // The wait has a predicate, so a callback that runs before the wait starts is still seen.
        ASSERT_TRUE(cardDone.wait_for(lock, kEndToEndWait, [] { return cardResult != -9999; }));
        EXPECT_EQ(cardResult, 0);
        EXPECT_EQ(cardAnswer.receipt_state, 1);
        EXPECT_DOUBLE_EQ(Read(cardAnswer.payment_ccard), 12.5);
        EXPECT_NE(cardAnswer.time_value, 0);
    }
    TReceiptStatus status{};
    EXPECT_EQ(Quietly([&] { return KV_query_receipt_status(T(), 4097, &status); }), 0);
    EXPECT_EQ(status.status_code, 5);
}

// What each detailed card-payment callback received: the pointer, and a copy
// of the record taken during the call.
struct KeptAnswer {
    const payment_result* at;
    payment_result copy;
};
// Shared with OnCardPaymentKept under cardMutex and cleared by the test before its payments.
std::vector<KeptAnswer> kept;

void OnCardPaymentKept(int, const payment_result* answer)
{
    std::lock_guard<std::mutex> lock(cardMutex);
    kept.push_back({answer, *answer});
    cardDone.notify_all();
}

// An application that keeps the answer's pointer past its callback reads the
// library's record (the last answer of its kind), on whatever thread, once
// the worker that filled it is gone.
TEST_F(EasyEndToEnd, AKeptCardPaymentAnswerIsTheLibrarysRecordOnceItsWorkerIsGone)
{
    ASSERT_EQ(Quietly([&] { return KV_begin_sale_receipt(T()); }), 4097);
    ASSERT_EQ(Quietly([&] { return KV_print_receipt_product_item(T(), "SU", 0, 1.0, 1, 12.5); }), 0);
    kept.clear();
    // The two parts, 5.0 and 7.5, add up to the receipt's 12.5, so the first leaves it open and
    // the second closes it. Each payment waits for its own callback before the next is sent.
    for (const double part : {5.0, 7.5}) {
        ASSERT_EQ(KV_payment_item_credit_detailed(T(), "KART", part, 0, 4097, OnCardPaymentKept), 0);
        std::unique_lock<std::mutex> lock(cardMutex);
        const std::size_t before = kept.size();
        ASSERT_TRUE(cardDone.wait_for(lock, kEndToEndWait, [&] { return kept.size() > before; }));
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].at, kept[1].at) << "one record for the detailed kind";
    EXPECT_EQ(kept[1].copy.receipt_state, 1) << "the second part closed the receipt";
    const auto deadline = std::chrono::steady_clock::now() + kEndToEndWait;
    // The loop yields until no worker is running or the wait runs out, so the comparison below
    // happens after the workers are gone.
    while (kv::easy::RunningWorkers() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(kv::easy::RunningWorkers(), 0);
    // The pointer kept from the first callback now holds exactly the second answer, since the
    // library reuses one record for the detailed kind.
    EXPECT_EQ(std::memcmp(kept[0].at, &kept[1].copy, sizeof(payment_result)), 0);
}

TEST_F(EasyEndToEnd, TheRegistersCodeReachesTheLastError)
{
    ASSERT_EQ(Quietly([&] { return KV_begin_sale_receipt(T()); }), 4097);
    // Section 7 is not defined, so the item is refused with the register's code.
    EXPECT_EQ(Quietly([&] { return KV_print_receipt_product_item(T(), "SU", 0, 1.0, 7, 1.0); }),
              KV_ERROR_SECTION_NOT_DEFINED);
    // The last error is expected to be the library's text for code 42, converted from ISO-8859-9
    // to UTF-8. A failed conversion stops the test before it compares anything.
    const kv::ConvertedText text = kv::iso8859_9_to_utf8(std::string(kv::errorMessageMap(42)).c_str());
    ASSERT_TRUE(text);
    ASSERT_NE(KV_get_last_error(T()), nullptr);
    EXPECT_STREQ(KV_get_last_error(T()), text.get());
    EXPECT_STRNE(text.get(), "");
    EXPECT_EQ(Quietly([&] { return KV_print_receipt_product_item(T(), "SU", 0, 1.0, 1, 1.0); }), 0);
    // The following successful item call leaves the last error as an empty string, not the
    // previous text.
    EXPECT_STREQ(KV_get_last_error(T()), "") << "a success empties it";
}

// The cashier's password reaches the caller's record and nothing printed.
TEST_F(EasyEndToEnd, TheCashiersPasswordIsNeverPrinted)
{
    ASSERT_EQ(Quietly([&] { return KV_login_admin(T(), 1234); }), 0);
    ASSERT_EQ(Quietly([&] { return KV_set_cashier(T(), 3, "ALİ", "8642", CASHIER_STATUS_ACTIVE); }), 0);
    ASSERT_EQ(Quietly([&] { return KV_login_cashier(T(), 3, "8642"); }), 0);
    TCashierInfo cashier{};
    TCashierInfo active{};
    std::string err;
    // Both streams are captured for the two reads so that the password can be searched for in
    // each. CaptureStdout returns what was printed to stdout.
    const std::string out = CaptureStdout([&] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(KV_get_cashier(T(), 3, &cashier), 0);
        EXPECT_EQ(KV_get_active_cashier(T(), &active), 0);
        err = testing::internal::GetCapturedStderr();
    });
    // The password field holds exactly four characters with no terminator, so it is read with an
    // explicit length.
    EXPECT_EQ(std::string(cashier.password, 4), "8642");
    EXPECT_EQ(std::string(active.password, 4), "8642");
    EXPECT_EQ(out.find("8642"), std::string::npos) << out;
    EXPECT_EQ(err.find("8642"), std::string::npos) << err;
    // The raw reply is printed with the password masked, not omitted.
    EXPECT_NE(out.find(R"("password":"***")"), std::string::npos) << out;
}

}  // namespace
}  // namespace kvtest
