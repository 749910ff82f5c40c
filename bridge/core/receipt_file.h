// Receipt files: what the shop's point-of-sale program writes into vrk/ for
// each sale, read into one record before any register call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini_text.h"
#include "numbers.h"

namespace vrk {

// Sections and keys of a receipt file.
namespace fis {
inline constexpr std::string_view kYazarKasa = "YazarKasa";
inline constexpr std::string_view kSeriNo = "SeriNo";
inline constexpr std::string_view kPort = "Port";
inline constexpr std::string_view kFis = "Fis";
inline constexpr std::string_view kID = "ID";
inline constexpr std::string_view kAltToplam = "AltToplam";
inline constexpr std::string_view kIndirimTutari = "IndirimTutari";
inline constexpr std::string_view kOdemeTuru = "OdemeTuru";
inline constexpr std::string_view kOnay = "Onay";
inline constexpr std::string_view kKalemAdi = "KalemAdi";
inline constexpr std::string_view kKisimNo = "KisimNo";
inline constexpr std::string_view kMiktar = "Miktar";
inline constexpr std::string_view kFiyat = "Fiyat";
inline constexpr std::string_view kParcali = "Parcali";  // matched exactly, case and all
inline constexpr std::string_view kTutar = "Tutar";
inline constexpr int kOdemeTuruKart = 1;  // OdemeTuru of a card; any other value is cash
}  // namespace fis

struct ReceiptItemLine {
    std::string KalemAdi;
    double Miktar = 0;
    double Fiyat = 0;
    int KisimNo = 0;
};

struct SplitPayment {
    int OdemeTuru = 0;
    Amount Tutar;
};

struct ReceiptFile {
    std::string SeriNo;
    std::string Port;
    Amount AltToplam;
    Amount IndirimTutari;
    int OdemeTuru = 0;
    int Onay = 0;
    std::vector<ReceiptItemLine> items;        // the item sections in file order
    bool ParcaliVar = false;
    std::vector<SplitPayment> splitPayments;   // the "#" sections after Parcali, in file order
};

struct ReceiptFileReading {
    enum class Kind {
        Read,
        Incomplete,  // no [YazarKasa] or no [Fis]: not a receipt yet, perhaps still being written
        BadValue,    // a number that does not read as one: rejected, nothing is sent
    };
    Kind kind = Kind::Read;
    ReceiptFile receipt;
    std::string problem;  // for the log: the section, key and value that could not be read
};

// A missing value counts as 0 and a missing text as empty; a value that is
// there but is no number is a BadValue. A file whose Onay is not 0 is read no
// further than its [YazarKasa] and [Fis] sections.
ReceiptFileReading ReadReceiptFile(const IniText& ini, const NumberFormat& numbers);

// What the receipt's items come to on the register, each line priced as the
// register prices it, less the subtotal discount (which is given only with items).
Amount ItemsDue(const ReceiptFile& receipt);
// What the file pays: its split payments, or else its single payment.
Amount PaymentsOf(const ReceiptFile& receipt);
// The file's payments in file order: its split payments, or else its single payment.
std::vector<SplitPayment> PaymentParts(const ReceiptFile& receipt);

// The file's payments walked in file order as the register takes them,
// against what the items leave due: whether the register would take every
// part and close the receipt, or why not. The register refuses a card part
// above what is still due, and any part once nothing is due; it takes a part
// of 0 as all that is still due and refuses one below 0. A refusal after a
// part was taken would leave the receipt half paid.
struct PaymentCheck {
    enum class Kind {
        Covered,
        Short,         // the parts together do not cover what the items come to
        CardAboveDue,  // a card part above what is still due
        AfterBalance,  // a part after the parts before it covered everything
        NoAmount,      // a part of 0 while something is still due, or one below 0
    };
    Kind kind = Kind::Covered;
    Amount due;   // what the items come to (Short), or what was still due before the part
    Amount paid;  // what the parts come to (Short), or the part
    // Covered: the parts to send; a part of 0 once everything is paid is none.
    std::vector<SplitPayment> parts;
};
PaymentCheck CheckPayments(const ReceiptFile& receipt);

}  // namespace vrk
