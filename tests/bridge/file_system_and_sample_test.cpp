// The file layer (moves that never replace, listing, durable writes) and the
// sample receipt file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "bridge_fakes.h"
#include "file_system.h"
#include "ini_text.h"
#include "receipt_file.h"
#include "sample_receipt.h"
#include "texts.h"

using Lines = std::vector<std::string>;

namespace vrktest {
namespace {

// MoveIntoFolder returns the path the file ended up at. A clash adds "-1" before the extension, or
// at the end when the name has none, and the file already in the folder keeps its content. A
// source that does not exist gives nullopt rather than a path.
TEST(FileSystem, MoveNeverReplacesAFile)
{
    TempFolder t;
    // The nested folders are created, and the path comes back with a trailing slash, which every
    // concatenation below relies on.
    const std::string target = vrk::fs::vrkGetFolderCreate(t.path() + "a/b");
    EXPECT_EQ(target, t.path() + "a/b/");
    WriteText(target + "x.ini", "old");
    WriteText(target + "noext", "old");
    WriteText(t.path() + "x.ini", "new");
    WriteText(t.path() + "noext", "new");

    EXPECT_EQ(vrk::fs::MoveIntoFolder(t.path() + "x.ini", target), target + "x-1.ini");
    EXPECT_EQ(vrk::fs::MoveIntoFolder(t.path() + "noext", target), target + "noext-1");
    EXPECT_EQ(ReadText(target + "x.ini"), "old");
    EXPECT_EQ(ReadText(target + "x-1.ini"), "new");
    EXPECT_EQ(vrk::fs::MoveIntoFolder(t.path() + "gone.ini", target), std::nullopt);
}

// ListFiles orders by modification time, oldest first, whatever the extension, so c.txt at 1000
// leads. The tie between a.ini and b.ini at 2000 comes out in name order. The onay folder and the
// dot file .acik-fis are left out.
TEST(FileSystem, ListsReceiptFilesOldestFirstWithoutFoldersOrHiddenFiles)
{
    TempFolder t;
    for (const char* name : {"b.ini", "a.ini", "c.txt", ".acik-fis"})
        WriteText(t.path() + name, "x");
    vrk::fs::vrkGetFolderCreate(t.path() + "onay");
    SetModified(t.path() + "c.txt", 1000);
    SetModified(t.path() + "a.ini", 2000);
    SetModified(t.path() + "b.ini", 2000);
    Lines names;
    for (const auto& e : vrk::fs::ListFiles(t.path()))
        names.push_back(e.name);
    EXPECT_EQ(names, (Lines{"c.txt", "a.ini", "b.ini"}));
}

TEST(FileSystem, DurableWriteReplacesTheWholeContentAndLeavesNoTemporaryFile)
{
    TempFolder t;
    WriteText(t.path() + "f.ini", "a long old content");
    ::chmod((t.path() + "f.ini").c_str(), 0664);  // the shop's program may share its files with a group
    // The old content is longer than the new one, so reading back exactly "new" shows that no tail
    // of the old text survives. The mode check shows that the 0664 set just above outlives the
    // write.
    ASSERT_TRUE(vrk::fs::WriteFileDurably(t.path() + "f.ini", "new"));
    EXPECT_EQ(ReadText(t.path() + "f.ini"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((t.path() + "f.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(FilesIn(t.path()), Lines{"f.ini"});
    // A missing folder is not created: the write returns false.
    EXPECT_FALSE(vrk::fs::WriteFileDurably(t.path() + "missing/f.ini", "x"));
}

// File names may be 255 bytes: the temporary name a file is written through
// and the free name a clash gets must fit too.
TEST(FileSystem, TemporaryAndFreeNamesAlwaysFitAFileName)
{
    TempFolder t;
    std::string longest;
    // "Ş" takes two bytes in UTF-8, so 125 of them plus ".ini" make 254 bytes, one below the
    // 255-byte limit on a name.
    for (int i = 0; i < 125; ++i)
        longest += "Ş";
    longest += ".ini";  // 254 bytes
    EXPECT_LE(vrk::fs::TemporaryName(longest).size(), 255u);
    // The temporary name wraps the file name in a leading dot and ".tmp-" plus six characters.
    // RemoveStaleTemporaries below looks for exactly this shape.
    EXPECT_EQ(vrk::fs::TemporaryName("5.ini"), ".5.ini.tmp-XXXXXX");
    ASSERT_TRUE(vrk::fs::WriteFileDurably(t.path() + longest, "new"));
    EXPECT_EQ(FilesIn(t.path()), Lines{longest});

    const std::string target = vrk::fs::vrkGetFolderCreate(t.path() + "onay");
    WriteText(target + longest, "old");
    const auto moved = vrk::fs::MoveIntoFolder(t.path() + longest, target);
    ASSERT_TRUE(moved);
    // Only the part after the folder is measured, since the 255-byte limit applies to each name,
    // not to the whole path.
    const std::string name = moved->substr(target.size());
    EXPECT_LE(name.size(), 255u);
    // The free name still ends in "-1.ini", so the room for the suffix comes out of the stem. The
    // last assertion checks that the cut falls between whole two-byte characters.
    EXPECT_EQ(name.substr(name.size() - 6), "-1.ini");
    EXPECT_EQ(ReadText(*moved), "new");
    EXPECT_EQ(vrk::CheckUtf8Text(name).kind, vrk::Utf8Check::Kind::Text) << "cut on a whole character";
}

TEST(FileSystem, StaleTemporaryFilesAreRemovedAndNothingElse)
{
    TempFolder t;
    // Only names shaped like TemporaryName's are stale: a leading dot, ".tmp-" and six letters or
    // digits. The kept list holds near misses: no leading dot, five characters after "tmp-", or a
    // sixth character that is "!".
    const Lines stale = {"..acik-fis.tmp-AbC123", ".5.ini.tmp-x1Y2z3"};
    const Lines kept = {".acik-fis", ".keep", "5.ini", "notes.tmp-123456", ".5.ini.tmp-12345", ".5.ini.tmp-12345!"};
    for (const Lines* names : {&stale, &kept})
        for (const std::string& name : *names)
            WriteText(t.path() + name, "x");
    vrk::fs::RemoveStaleTemporaries(t.path());
    // The expectation is sorted to match the name order FilesIn lists in.
    Lines expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(t.path()), expected);
}

TEST(FileSystem, SerialPortsByFamilyAndNumber)
{
    TempFolder t;
    // Only the ttyACM, ttyS and ttyUSB families are kept, so tty0 and null drop out. Ports are
    // ordered by family name and then by number, so ttyS2 comes before ttyS10, though plain text
    // order would put it after.
    for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM1", "tty0", "null"})
        WriteText(t.path() + name, "");
    const std::string d = t.path();
    EXPECT_EQ(vrk::fs::ListSerialPorts(d), (Lines{d + "ttyACM1", d + "ttyS2", d + "ttyS10", d + "ttyUSB0"}));
}

TEST(SampleReceipt, HasTheTwentyNineLinesInTheUsersFormat)
{
    const std::string text = vrk::SampleReceiptText(42, "QR0000124707", "/dev/ttyS0", kTurkish);
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(vrk::SplitLines(text.substr(3)), (Lines{
        "[YazarKasa]", "SeriNo=QR0000124707", "Port=/dev/ttyS0", "[Fis]", "ID=42", "AltToplam=114",
        "IndirimTutari=14", "OdemeTuru=0", "Onay=0",
        "[1]", "KalemAdi=EKMEK SİRKESİ", "KisimNo=1", "Miktar=1", "Fiyat=9",
        "[2]", "KalemAdi=ÜLKER ÇİKOLATALI GOFRET", "KisimNo=2", "Miktar=5", "Fiyat=11",
        "[3]", "KalemAdi=YOĞURT", "KisimNo=3", "Miktar=1,75", "Fiyat=20",
        "[4]", "KalemAdi=ÜZÜM SİRKESİ", "KisimNo=4", "Miktar=1", "Fiyat=15",
    }));
    // Reading the text back must agree with itself: the lines come to 9 + 5×11 + 1,75×20 + 15 =
    // 114, which is AltToplam, and 114 less the 14 discount leaves 100,00, that is 10000
    // hundredths.
    const auto reading = vrk::ReadReceiptFile(vrk::IniText::Parse(text), kTurkish);
    ASSERT_EQ(reading.kind, vrk::ReceiptFileReading::Kind::Read);
    vrk::Amount sum;
    for (const auto& item : reading.receipt.items)
        sum += vrk::LineAmount(item.Miktar, item.Fiyat);
    EXPECT_EQ(sum, reading.receipt.AltToplam);
    EXPECT_EQ((reading.receipt.AltToplam - reading.receipt.IndirimTutari).hundredths, 10000);
}

TEST(SampleReceipt, NeverOverwritesAFile)
{
    TempFolder t;
    const std::string vrk = t.path() + "vrk/";
    // Each call draws numbers until one names a free file. The first call takes 5. The second
    // draws 5 twice, finds 5.ini taken each time, and settles on 8, so 5.ini is never rewritten.
    int draws[] = {5, 5, 5, 8};
    int next = 0;
    const auto draw = [&] { return draws[next++]; };
    EXPECT_EQ(vrk::WriteSampleReceipt(vrk, "QR0000124707", "/dev/ttyS0", kTurkish, draw), vrk + "5.ini");
    const std::string first = ReadText(vrk + "5.ini");
    EXPECT_EQ(vrk::WriteSampleReceipt(vrk, "QR0000999999", "/dev/ttyS1", kTurkish, draw), vrk + "8.ini");
    EXPECT_EQ(ReadText(vrk + "5.ini"), first);
    EXPECT_EQ(FilesIn(vrk), (Lines{"5.ini", "8.ini"}));
}

}  // namespace
}  // namespace vrktest
