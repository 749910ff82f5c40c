// Displays, printer, drawer, batch and logo: the records sent, texts with
// their exact bytes, and the length checks before anything is sent.
#include <cstring>
#include <string>

#include "export_cases.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::kTerminal;
using kvtest::RefusalTest;

// Filled by the MerchantLogo case just before its call; kept at file scope so the capture-less
// lambda can reach it.
logo_args logo;

// Exactly the longest title and barcode accepted; one more character is refused (TitleOf17,
// BarcodeOf17).
const std::string kSixteen(16, 'T');
// Exactly the longest main display text; TextOf33 adds one byte to it and is refused.
const std::string kThirtyTwo(32, 'M');
// Exactly the longest info line; InfoLineOf129 adds one byte to it and is refused.
const std::string kOneTwentyEight(128, 'B');
// The expected logo record: the data as 3600 hex digits, two per byte, so 1800 data bytes with 0F
// A0 first, FF last and zeros between.
const std::string kLogoData =
    R"({"status":1,"location":2,"width":8,"height":8,"data":"0FA0)" + std::string(3594, '0') + R"(FF"})";
// The call takes location before style, so the arguments 4 and 1 come out as style 1 and location
// 4; the length is the byte count, 128.
const std::string kInfoLineOf128 = R"({"style":1,"location":4,"length":128,"text":")" + kOneTwentyEight + "\"}";

// Each case calls one export for the terminal and names the command type and payload expected. The
// main display sends title and text unpadded with the mode given. The customer display always goes
// to lcdId 2 with an empty title and mode 1, padded to 32 bytes: TOPLA gets 27 spaces, while
// ÇAYŞEKER is 8 characters but 10 bytes and gets 22. The info line's length counts bytes: İYİ
// GÜNLER is 10 characters, 13 bytes. The pharmacy amount goes in hundredths: 12.345 becomes 1235,
// so it is rounded, not truncated.
const kvtest::ExportCase kDisplayExports[] = {
    // Texts that fill their fields are sent whole, without a terminator.
    {"MainLcdFull", [](const char* t) { return KV_print_main_lcd_text(t, kSixteen.c_str(), kThirtyTwo.c_str(), 3); },
     kv::CommandType::ShowDisplayText,
     R"({"lcdId":1,"title":"TTTTTTTTTTTTTTTT","text":"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM","mode":3})"},
    {"MainLcdTurkish", [](const char* t) { return KV_print_main_lcd_text(t, "HOŞ", "GELDİNİZ", 0); },
     kv::CommandType::ShowDisplayText, R"({"lcdId":1,"title":"HOŞ","text":"GELDİNİZ","mode":0})"},
    // Padded with spaces to 32 bytes.
    {"CustomerLcd", [](const char* t) { return KV_print_customer_lcd_text(t, "TOPLA"); },
     kv::CommandType::ShowDisplayText, R"({"lcdId":2,"title":"","text":"TOPLA                           ","mode":1})"},
    {"CustomerLcdOfEightTurkishCharacters", [](const char* t) { return KV_print_customer_lcd_text(t, "ÇAYŞEKER"); },
     kv::CommandType::ShowDisplayText, R"({"lcdId":2,"title":"","text":"ÇAYŞEKER                      ","mode":1})"},
    {"CloseInfoScreen", KV_close_lcd_info_screen, kv::CommandType::ShowDisplayText,
     R"({"lcdId":1,"title":"","text":"","mode":2})"},
    {"FeedPaper", [](const char* t) { return KV_feed_printer_paper(t, 4); }, kv::CommandType::FeedPaper,
     R"({"lineNum":4})"},
    {"OpenDrawer", KV_open_drawer, kv::CommandType::OpenDrawer, ""},
    {"BankBatchClose", KV_bank_batch_close, kv::CommandType::CloseBankBatch, ""},
    {"MerchantLogo",
     [](const char* t) {
         // Zeroes the whole record first, so every data byte not set below shows as 00 in the
         // expected hex.
         std::memset(&logo, 0, sizeof logo);
         logo.status = 1;
         logo.location = 2;
         logo.width = 8;
         logo.height = 8;
         // The first two and the last data bytes mark both ends of the data in the expected text.
         logo.data[0] = 0x0F;
         logo.data[1] = 0xA0;
         // sizeof logo.data - 1 is the last data byte, whatever the field's size.
         logo.data[sizeof logo.data - 1] = 0xFF;
         return KV_program_merchant_logo(t, &logo);
     },
     kv::CommandType::ProgramLogo, kLogoData.c_str()},
    {"Barcode", [](const char* t) { return KV_print_barcode(t, BARCODE_TYPE_STANDART_1D, "8690000000011"); },
     kv::CommandType::PrintBarcode, R"({"type":1,"barcode":"8690000000011"})"},
    {"BarcodeOfSixteen", [](const char* t) { return KV_print_barcode(t, 1, kSixteen.c_str()); },
     kv::CommandType::PrintBarcode, R"({"type":1,"barcode":"TTTTTTTTTTTTTTTT"})"},
    {"InfoLine",
     [](const char* t) { return KV_print_info_lines(t, INFO_LINE_POS_TOP, INFO_LINE_STYLE_BOLD, "İYİ GÜNLER"); },
     kv::CommandType::PrintInfoLines, R"({"style":2,"location":2,"length":13,"text":"İYİ GÜNLER"})"},
    {"InfoLineOf128", [](const char* t) { return KV_print_info_lines(t, 4, 1, kOneTwentyEight.c_str()); },
     kv::CommandType::PrintInfoLines, kInfoLineOf128.c_str()},
    {"PharmacyItem", [](const char* t) { return KV_print_pharmacy_item(t, "12345678901", 12.345); },
     kv::CommandType::PharmacyItem, R"({"tckn":"12345678901","amount":1235})"},
};
KV_EXPORT_CASES(Display, kDisplayExports);

// Each case names the result its call returns instead of sending. A null text is refused as a
// length error, not passed on. The length check runs before the UTF-8 check: 33 lone continuation
// bytes count as no character yet exceed the 32-byte field, while two of them pass the length
// check and fail as not UTF-8. The customer display counts characters, not bytes, up to 8. A TCKN
// must be exactly 11 long.
const kvtest::RefusalCase kDisplayRefusals[] = {
    {"TitleOf17", [](const char* t) { return KV_print_main_lcd_text(t, "12345678901234567", "A", 1); },
     KV_ERROR_LCD_TITLE_LENGTH},
    // The title is checked before the text.
    {"NoTitle", [](const char* t) { return KV_print_main_lcd_text(t, nullptr, nullptr, 1); }, KV_ERROR_LCD_TITLE_LENGTH},
    {"TextOf33", [](const char* t) { return KV_print_main_lcd_text(t, "A", (kThirtyTwo + "X").c_str(), 1); },
     KV_ERROR_LCD_TEXT_LENGTH},
    {"NoText", [](const char* t) { return KV_print_main_lcd_text(t, "A", nullptr, 1); }, KV_ERROR_LCD_TEXT_LENGTH},
    {"CustomerTextOfNine", [](const char* t) { return KV_print_customer_lcd_text(t, "123456789"); },
     KV_ERROR_CUSTOMER_LCD_TEXT_LENGTH},
    {"NoCustomerText", [](const char* t) { return KV_print_customer_lcd_text(t, nullptr); },
     KV_ERROR_CUSTOMER_LCD_TEXT_LENGTH},
    // Continuation bytes alone count as no character, but the field holds 32 bytes.
    {"CustomerTextOfStrayBytes", [](const char* t) { return KV_print_customer_lcd_text(t, std::string(33, '\x80').c_str()); },
     KV_ERROR_CUSTOMER_LCD_TEXT_LENGTH},
    {"NegativeFeed", [](const char* t) { return KV_feed_printer_paper(t, -1); }, -1},
    {"NoLogo", [](const char* t) { return KV_program_merchant_logo(t, nullptr); }, -1},
    {"BarcodeOf17", [](const char* t) { return KV_print_barcode(t, 1, (kSixteen + "1").c_str()); },
     KV_ERROR_BARCODE_LENGTH},
    {"NoBarcode", [](const char* t) { return KV_print_barcode(t, 1, nullptr); }, KV_ERROR_BARCODE_LENGTH},
    {"InfoLineOf129", [](const char* t) { return KV_print_info_lines(t, 1, 1, (kOneTwentyEight + "B").c_str()); },
     KV_ERROR_INFO_LINE_LENGTH},
    {"NoInfoLine", [](const char* t) { return KV_print_info_lines(t, 1, 1, nullptr); }, KV_ERROR_INFO_LINE_LENGTH},
    {"TcknOf10", [](const char* t) { return KV_print_pharmacy_item(t, "1234567890", 1.0); }, KV_ERROR_TCKN_LENGTH},
    {"TcknOf12", [](const char* t) { return KV_print_pharmacy_item(t, "123456789012", 1.0); }, KV_ERROR_TCKN_LENGTH},
    {"NoTckn", [](const char* t) { return KV_print_pharmacy_item(t, nullptr, 1.0); }, KV_ERROR_TCKN_LENGTH},
    {"NegativePharmacyAmount", [](const char* t) { return KV_print_pharmacy_item(t, "12345678901", -1.0); }, -1},
    {"TitleNotUtf8", [](const char* t) { return KV_print_main_lcd_text(t, "\xFF", "A", 1); }, KV_ERROR_JSON_PARSE},
    {"LcdTextNotUtf8", [](const char* t) { return KV_print_main_lcd_text(t, "A", "\xED\xA0\x80", 1); },
     KV_ERROR_JSON_PARSE},
    {"CustomerTextNotUtf8", [](const char* t) { return KV_print_customer_lcd_text(t, "\x80\x80"); }, KV_ERROR_JSON_PARSE},
    {"BarcodeNotUtf8", [](const char* t) { return KV_print_barcode(t, 1, "869\xFF"); }, KV_ERROR_JSON_PARSE},
    {"InfoLineNotUtf8", [](const char* t) { return KV_print_info_lines(t, 1, 1, "\xC0\xAF"); }, KV_ERROR_JSON_PARSE},
    {"TcknNotUtf8", [](const char* t) { return KV_print_pharmacy_item(t, "1234567890\xFF", 1.0); }, KV_ERROR_JSON_PARSE},
};
KV_REFUSAL_CASES(Display, kDisplayRefusals);

class DisplayTest : public kvtest::EasyTest {
protected:
    // Configures kTerminal and a port and starts the service, so each test calls a started
    // library.
    DisplayTest() { StartWith(); }
};

TEST_F(DisplayTest, EachPrintsItsRawReplyAndGivesTheRecordersResult)
{
    // A recorder status of 70 comes back as -70, the paper-out code.
    constexpr const char* kPaperOut = R"({"terminal Seri no":"QR0000000001","status":70,"response":"Kağıt bitti"})";
    transport->replies.push_back(kPaperOut);
    int result = 0;
    kvtest::Printed printed = Capture([&] { result = KV_bank_batch_close(kTerminal); });
    EXPECT_EQ(result, KV_ERROR_PAPER_OUT_OR_DOOR_OPEN);
    // The raw reply is printed after the function's name and the label, unchanged.
    EXPECT_EQ(printed.out, std::string("KV_bank_batch_close JSON RESPONSE: ") + kPaperOut + "\n");
    // A reply with nothing in it still prints the label, and the call gives the general failure
    // -1.
    transport->replies.push_back(kvtest::kEmptyReply);
    printed = Capture([&] { result = KV_open_drawer(kTerminal); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed.out, "KV_open_drawer JSON RESPONSE: \n");
}

}  // namespace
