// The register's displays, printer, drawer, card terminal batch and merchant
// logo, and the lines printed outside a sale's items.
#include <cstring>

#include "command_runner.h"
#include "easy_context.h"

namespace kv::easy {
namespace {

// LCD ids and modes that the fills below write into display_text_args: the main and customer
// displays, and the mode that closes the main display's info screen.
constexpr int32_t kMainLcd = 1;
constexpr int32_t kCustomerLcd = 2;
constexpr int32_t kCustomerLcdMode = 1;
constexpr int32_t kCloseInfoScreenMode = 2;

struct LcdIn {
    const char* title;
    const char* text;
    int32_t mode;
};

// Title and text are each refused when over their field in display_text_args, each with its own
// error code; mode comes from the caller unchecked.
constexpr Command<LcdIn, display_text_args> kMainLcdText{
    .shape = {.label = "KV_print_main_lcd_text", .type = CommandType::ShowDisplayText},
    .checks = {{TextOver<&LcdIn::title, sizeof display_text_args::title>, KV_ERROR_LCD_TITLE_LENGTH},
               {TextOver<&LcdIn::text, sizeof display_text_args::text>, KV_ERROR_LCD_TEXT_LENGTH}},
    .fill =
        [](const LcdIn& in, display_text_args& r) {
            r.lcdId = kMainLcd;
            r.mode = in.mode;
            CopyFixed(r.title, sizeof r.title, in.title);
            CopyFixed(r.text, sizeof r.text, in.text);
            return true;
        },
};

// The customer display shows 8 characters (of any byte length, as long as
// the field holds them).
bool CustomerTextTooLong(const LcdIn& in)
{
    // The byte-length check runs first, so the count below only scans text that fits the field.
    if (TextOver<&LcdIn::text, sizeof display_text_args::text>(in))
        return true;
    int characters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are counted; "Çay"
    // is 4 bytes and 3 characters.
    for (const char* p = in.text; *p != '\0'; ++p)
        characters += (static_cast<unsigned char>(*p) & 0xC0) != 0x80 ? 1 : 0;
    return characters > KV_CUSTOMER_LCD_TEXT_MAX;
}

constexpr Command<LcdIn, display_text_args> kCustomerLcdText{
    .shape = {.label = "KV_print_customer_lcd_text", .type = CommandType::ShowDisplayText},
    .checks = {{CustomerTextTooLong, KV_ERROR_CUSTOMER_LCD_TEXT_LENGTH}},
    .fill =
        [](const LcdIn& in, display_text_args& r) {
            // The title is never set, and the caller's mode is replaced by kCustomerLcdMode.
            r.lcdId = kCustomerLcd;
            r.mode = kCustomerLcdMode;
            // The field is blank-filled first and the text copied without its zero, so a short
            // text is padded with spaces to the field's width.
            std::memset(r.text, ' ', sizeof r.text);
            std::memcpy(r.text, in.text, std::strlen(in.text));
            return true;
        },
};

constexpr Command<NoInput, display_text_args> kCloseLcdInfoScreen{
    .shape = {.label = "KV_close_lcd_info_screen", .type = CommandType::ShowDisplayText},
    .fill =
        [](const NoInput&, display_text_args& r) {
            // Only the LCD id and the closing mode are set; neither a title nor a text is copied.
            r.lcdId = kMainLcd;
            r.mode = kCloseInfoScreenMode;
            return true;
        },
};

struct CountIn {
    int count;
};

// PutId can refuse the line count, which makes fill return false.
constexpr Command<CountIn, feed_paper_args> kFeedPaper{
    .shape = {.label = "KV_feed_printer_paper", .type = CommandType::FeedPaper},
    .fill = [](const CountIn& in, feed_paper_args& r) { return PutId(in.count, r.lineNum); },
};

// These two commands take no input and fill no args record.
constexpr Command<NoInput> kOpenDrawer{.shape = {.label = "KV_open_drawer", .type = CommandType::OpenDrawer}};
constexpr Command<NoInput> kBankBatchClose{
    .shape = {.label = "KV_bank_batch_close", .type = CommandType::CloseBankBatch}};

struct LogoIn {
    const logo_args* logo;
};

// A null logo is refused by the check before fill runs; fill then copies the caller's record byte
// for byte.
constexpr Command<LogoIn, logo_args> kMerchantLogo{
    .shape = {.label = "KV_program_merchant_logo", .type = CommandType::ProgramLogo},
    .checks = {{[](const LogoIn& in) { return in.logo == nullptr; }}},
    .fill =
        [](const LogoIn& in, logo_args& r) {
            std::memcpy(&r, in.logo, sizeof r);
            return true;
        },
};

struct BarcodeIn {
    int32_t type;
    const char* barcode;
};

// A barcode over the field gives KV_ERROR_BARCODE_LENGTH; the type is passed through unchecked.
constexpr Command<BarcodeIn, barcode_args> kBarcode{
    .shape = {.label = "KV_print_barcode", .type = CommandType::PrintBarcode},
    .checks = {{TextOver<&BarcodeIn::barcode, sizeof barcode_args::barcode>, KV_ERROR_BARCODE_LENGTH}},
    .fill =
        [](const BarcodeIn& in, barcode_args& r) {
            r.type = in.type;
            CopyFixed(r.barcode, sizeof r.barcode, in.barcode);
            return true;
        },
};

struct InfoLineIn {
    int32_t location, style;
    const char* text;
};

constexpr Command<InfoLineIn, info_lines_args> kInfoLine{
    .shape = {.label = "KV_print_info_lines", .type = CommandType::PrintInfoLines},
    .checks = {{TextOver<&InfoLineIn::text, sizeof info_lines_args::text>, KV_ERROR_INFO_LINE_LENGTH}},
    .fill =
        [](const InfoLineIn& in, info_lines_args& r) {
            r.style = in.style;
            r.location = in.location;
            // length is the text's byte count, taken before the copy and no larger than the field,
            // since the check refused anything longer.
            r.length = static_cast<int32_t>(std::strlen(in.text));
            CopyFixed(r.text, sizeof r.text, in.text);
            return true;
        },
};

struct PharmacyIn {
    const char* tckn;
    double amount;
};

// The TCKN must be exactly the field's length, so the memcpy takes all of it with no zero after
// it. An amount PutMoney refuses makes fill return false.
constexpr Command<PharmacyIn, pharmacy_item_args> kPharmacyItem{
    .shape = {.label = "KV_print_pharmacy_item", .type = CommandType::PharmacyItem},
    .checks = {{TextNotOfLength<&PharmacyIn::tckn, sizeof pharmacy_item_args::tckn>, KV_ERROR_TCKN_LENGTH}},
    .fill =
        [](const PharmacyIn& in, pharmacy_item_args& r) {
            std::memcpy(r.tckn, in.tckn, sizeof r.tckn);
            return PutMoney(in.amount, r.amount);
        },
};

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_print_main_lcd_text(const char* terminal, const char* title, const char* text, int mode)
{
    return RunCommand(kMainLcdText, terminal, LcdIn{title, text, mode});
}

KV_EXPORT int KV_print_customer_lcd_text(const char* terminal, const char* text)
{
    // The title is passed as nullptr; kCustomerLcdText never reads it.
    return RunCommand(kCustomerLcdText, terminal, LcdIn{nullptr, text, kCustomerLcdMode});
}

KV_EXPORT int KV_close_lcd_info_screen(const char* terminal)
{
    return RunCommand(kCloseLcdInfoScreen, terminal, NoInput{});
}

KV_EXPORT int KV_feed_printer_paper(const char* terminal, int lines)
{
    return RunCommand(kFeedPaper, terminal, CountIn{lines});
}

KV_EXPORT int KV_open_drawer(const char* terminal)
{
    return RunCommand(kOpenDrawer, terminal, NoInput{});
}

KV_EXPORT int KV_bank_batch_close(const char* terminal)
{
    return RunCommand(kBankBatchClose, terminal, NoInput{});
}

KV_EXPORT int KV_program_merchant_logo(const char* terminal, const logo_args* logo)
{
    return RunCommand(kMerchantLogo, terminal, LogoIn{logo});
}

KV_EXPORT int KV_print_barcode(const char* terminal, int type, const char* barcode)
{
    return RunCommand(kBarcode, terminal, BarcodeIn{type, barcode});
}

KV_EXPORT int KV_print_info_lines(const char* terminal, int location, int style, const char* text)
{
    return RunCommand(kInfoLine, terminal, InfoLineIn{location, style, text});
}

KV_EXPORT int KV_print_pharmacy_item(const char* terminal, const char* tckn, double amount)
{
    return RunCommand(kPharmacyItem, terminal, PharmacyIn{tckn, amount});
}

}  // extern "C"
