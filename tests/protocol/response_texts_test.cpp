// The response code texts, held in ISO-8859-9, and the reply tag table.
#include "response_texts.h"

#include <gtest/gtest.h>
#include <string>

#include "charset.h"

namespace {

using kv::ResponseCode;
using kv::ToUnderlying;

// Looks up the ISO-8859-9 text for a code and converts it to UTF-8, so the expectations can be
// written as readable literals.
std::string Utf8Text(int32_t code)
{
    const std::string iso(kv::errorMessageMap(code));
    return kv::iso8859_9_to_utf8(iso.c_str()).get();
}

TEST(ResponseTexts, CodesAndTexts)
{
    // The last four codes are unassigned or out of range, and each must give empty text.
    const struct {
        int32_t code;
        const char* utf8;
    } cases[] = {
        {ToUnderlying(ResponseCode::Ok), "OK"},
        {ToUnderlying(ResponseCode::GeneralError), "Genel Hata. İşlem Başarısız."},
        {ToUnderlying(ResponseCode::NotAnswering), "Yazarkasa cevap vermiyor. Tekrar deneyiniz."},
        {ToUnderlying(ResponseCode::SecureAreaCoverOpened),
         "Güvenli alan kapağı açıldı.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
        {ToUnderlying(ResponseCode::EjFull), "Ekü hafıza dolmuş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
        {ToUnderlying(ResponseCode::ServiceLoginFirst),
         "Bu işlem için önce yetkili müdahale şifre girişi yapılmalıdır."},
        {5, ""},
        {88, ""},
        {-1, ""},
        {1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8Text(c.code), c.utf8) << c.code;
}

// "Genel Hata. " is twelve single-byte characters, so bytes 12 and 13 are the İ and ş that begin
// "İşlem".
TEST(ResponseTexts, HeldInIso8859_9)
{
    // "İşlem": İ and ş are single ISO-8859-9 bytes.
    EXPECT_EQ(kv::errorMessageMap(ToUnderlying(ResponseCode::GeneralError)).substr(12, 2), "\xDD\xFE");
}

TEST(ResponseTexts, SixtyTwoCodesHaveText)
{
    // Counts the codes from -10 to 199 that have text; adding or losing a text in that range
    // changes the total.
    int withText = 0;
    for (int32_t code = -10; code < 200; ++code)
        withText += kv::errorMessageMap(code).empty() ? 0 : 1;
    EXPECT_EQ(withText, 62);
}

TEST(ReplyTagTable, FortyEightPairs)
{
    // command type -> reply group tag; type 33 (the data query) has none.
    const uint32_t expected[49] = {
        0xFF8E01, 0xFF8E02, 0xFF8E03, 0xFF8E04, 0xFF8E05, 0xFF8E06, 0xFF8E07, 0xFF8E08,  // 0-7
        0xFF8E0A, 0xFF8E09,                                                              // 8, 9
        0xFF8E10, 0xFF8E11, 0xFF8E12, 0xFF8E13,                                          // 10-13
        0xFF8E21, 0xFF8E22, 0xFF8E23, 0xFF8E24, 0xFF8E25, 0xFF8E26, 0xFF8E27,            // 14-20
        0xFF8E31, 0xFF8E32,                                                              // 21, 22
        0xFF8E51, 0xFF8E52, 0xFF8E53, 0xFF8E54, 0xFF8E55, 0xFF8E56, 0xFF8E57,            // 23-29
        0xFF8E61, 0xFF8E62, 0xFF8E63,                                                    // 30-32
        0,                                                                               // 33
        0xFF8E33, 0xFF8E34, 0xFF8E35, 0xFF8E36,                                          // 34-37
        0xFF8E0B, 0xFF8E0C, 0xFF8E0D, 0xFF8E0E,                                          // 38-41
        0xFF8E58, 0xFF8E59,                                                              // 42, 43
        0xFF8E80, 0xFF8E81, 0xFF8E82, 0xFF8E83,                                          // 44-47
        0xFF8E28,                                                                        // 48
    };
    // Each listed tag must map back to its own type index; the zero for type 33 is skipped.
    for (uint32_t type = 0; type < 49; ++type) {
        if (expected[type] != 0) {
            EXPECT_EQ(kv::tagCodeMap(expected[type]), type) << std::hex << expected[type];
        }
    }
    // Scanning the whole FF8E00 to FF8EFF range for any known entry shows that only 48 tags in it
    // map to a type.
    int entries = 0;
    for (uint32_t tag = 0xFF8E00; tag <= 0xFF8EFF; ++tag)
        entries += kv::tagCodeMap(tag) != kv::kUnknownCommandType ? 1 : 0;
    EXPECT_EQ(entries, 48);
}

TEST(ReplyTagTable, TagsWithoutEntry)
{
    // These include unlisted tags in the FF8E range, a tag with another prefix, zero, and all
    // ones; each must come back as unknown.
    for (uint32_t tag : {0xFF8E70u, 0xFF8E64u, 0xFF8E60u, 0xFF8B01u, 0u, 0xFFFFFFFFu})
        EXPECT_EQ(kv::tagCodeMap(tag), kv::kUnknownCommandType) << std::hex << tag;
}

}  // namespace
