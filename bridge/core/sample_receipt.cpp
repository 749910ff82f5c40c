// The sample receipt file.
#include "sample_receipt.h"

#include "file_system.h"

namespace vrk {
namespace {

// The most names WriteSampleReceipt draws before it gives up.
constexpr int kDraws = 100;

struct SampleItem {
    const char* name;
    int section;
    double quantity;
    double price;
};

// The line totals 9 + 55 + 35 + 15 make the AltToplam of 114 that SampleReceiptText writes.
constexpr SampleItem kSampleItems[] = {
    {"EKMEK SİRKESİ", 1, 1, 9},
    {"ÜLKER ÇİKOLATALI GOFRET", 2, 5, 11},
    {"YOĞURT", 3, 1.75, 20},
    {"ÜZÜM SİRKESİ", 4, 1, 15},
};

}  // namespace

std::string SampleReceiptText(int n, std::string_view terminal, std::string_view port, const NumberFormat& numbers)
{
    std::string text = "\xEF\xBB\xBF";
    // Each line joins its key and value and ends with a newline.
    const auto line = [&](std::string_view a, std::string_view b = {}) {
        text.append(a).append(b).append("\n");
    };
    line("[YazarKasa]");
    line("SeriNo=", terminal);
    line("Port=", port);
    line("[Fis]");
    line("ID=", FormatInteger(n));
    line("AltToplam=114");
    line("IndirimTutari=14");
    line("OdemeTuru=0");
    line("Onay=0");
    // Item sections are numbered [1] to [4] in the table's order.
    int section = 0;
    for (const SampleItem& item : kSampleItems) {
        line("[" + FormatInteger(++section) + "]");
        line("KalemAdi=", item.name);
        line("KisimNo=", FormatInteger(item.section));
        line("Miktar=", FormatNumber(item.quantity, numbers));
        line("Fiyat=", FormatNumber(item.price, numbers));
    }
    return text;
}

std::optional<std::string> WriteSampleReceipt(const std::string& receiptFolder, std::string_view terminal,
                                              std::string_view port, const NumberFormat& numbers,
                                              const std::function<int()>& drawNumber)
{
    const std::string folder = fs::vrkGetFolderCreate(receiptFolder);
    // A taken name leads to another draw, a failed write stops at once, and 100 taken names give
    // nothing.
    for (int draw = 0; draw < kDraws; ++draw) {
        const int n = drawNumber();
        const std::string name = FormatInteger(n) + ".ini";
        // CreateNewFile reports a taken name instead of replacing the file, which keeps every
        // existing receipt intact.
        switch (fs::CreateNewFile(folder, name, SampleReceiptText(n, terminal, port, numbers))) {
        case fs::NewFile::Written:
            return folder + name;
        case fs::NewFile::NameTaken:
            continue;
        case fs::NewFile::Failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace vrk
