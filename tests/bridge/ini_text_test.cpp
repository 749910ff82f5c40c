// Our own ini files: names without regard to case, BOM and CR tolerated,
// lines kept when a value changes.
#include <gtest/gtest.h>

#include "ini_text.h"

using vrk::IniText;

namespace {

TEST(IniText, ReadsNamesWithoutRegardToCaseAndTrimsValues)
{
    // One parse covers the BOM, CRLF line ends, blanks around keys and values, a ";" comment and a
    // line without "=". A value keeps every "=" after the first one, so KalemAdi reads "A=B".
    const IniText ini = IniText::Parse("\xEF\xBB\xBF[fis]\r\n  altToplam =  114 \r\n; Onay=1\r\nOnay\r\n[1]\r\nKalemAdi=A=B\r\n");
    EXPECT_EQ(ini.Value("Fis", "AltToplam"), "114");
    EXPECT_EQ(ini.Value("FIS", "Onay"), std::nullopt);  // a comment and a line without '=' are no entries
    EXPECT_EQ(ini.Value("1", "KalemAdi"), "A=B");
    EXPECT_EQ(ini.Value("2", "KalemAdi"), std::nullopt);
    ASSERT_EQ(ini.SectionCount(), 2u);
    // Section names keep the case they were written in, although lookups ignore case.
    EXPECT_EQ(ini.SectionName(0), "fis");
}

TEST(IniText, RepeatedSectionsStaySeparateAndLookupsTakeTheFirst)
{
    // Looking up by index reaches each copy of a repeated section. Looking up by name takes the
    // first section and its first matching key.
    const IniText ini = IniText::Parse("[1]\nKalemAdi=A\nKalemAdi=B\n[1]\nKalemAdi=C\n");
    ASSERT_EQ(ini.SectionCount(), 2u);
    EXPECT_EQ(ini.Value(0, "KalemAdi"), "A");
    EXPECT_EQ(ini.Value(1, "KalemAdi"), "C");
    EXPECT_EQ(ini.Value("1", "kalemadi"), "A");
}

TEST(IniText, ChangingAValueKeepsEveryOtherLine)
{
    const std::string text = "; shop file\r\n[YazarKasa]\r\nSeriNo=QR1\r\n\r\n[Fis]\r\nONAY = 0\r\nID=7\r\n\r\n[1]\r\nKalemAdi=X\r\n";
    IniText ini = IniText::Parse(text);
    // Only the matching line is rewritten, as "key=value" under its existing spelling ONAY, with
    // the blanks around "=" dropped. The comment, the blank lines and the CRLF ends stay, and
    // Serialize puts the BOM in front.
    ini.SetValue("fis", "Onay", "1");
    EXPECT_EQ(ini.Serialize(),
              "\xEF\xBB\xBF; shop file\r\n[YazarKasa]\r\nSeriNo=QR1\r\n\r\n[Fis]\r\nONAY=1\r\nID=7\r\n\r\n[1]\r\nKalemAdi=X\r\n");
    EXPECT_EQ(ini.Value("Fis", "Onay"), "1");
}

TEST(IniText, NewKeysGoAfterTheSectionsLastEntryAndNewSectionsAtTheEnd)
{
    // The text ends without a newline. Onay goes after ID=7, ahead of the blank line, and Fiyat
    // goes after KalemAdi. The new Genel section is appended at the end, and Serialize supplies
    // the missing line end first.
    IniText ini = IniText::Parse("[Fis]\nID=7\n\n[1]\nKalemAdi=X");
    ini.SetValue("Fis", "Onay", "1");
    ini.SetValue("Genel", "Son Fiş No", "4097");
    ini.SetValue("1", "Fiyat", "9");
    EXPECT_EQ(ini.Serialize(), "\xEF\xBB\xBF[Fis]\nID=7\nOnay=1\n\n[1]\nKalemAdi=X\nFiyat=9\n[Genel]\nSon Fiş No=4097\n");
    EXPECT_EQ(ini.Value("genel", "son fiş no"), "4097");
    EXPECT_EQ(ini.Value("1", "KalemAdi"), "X");
}

TEST(IniText, EmptyTextIsAnEmptyFile)
{
    IniText ini = IniText::Parse("");
    EXPECT_EQ(ini.SectionCount(), 0u);
    // An empty file still serializes to the BOM alone, and a section added to it uses "\n" line
    // ends.
    EXPECT_EQ(ini.Serialize(), "\xEF\xBB\xBF");
    ini.SetValue("Device", "cbPort", "/dev/ttyUSB0");
    EXPECT_EQ(ini.Serialize(), "\xEF\xBB\xBF[Device]\ncbPort=/dev/ttyUSB0\n");
}

}  // namespace
