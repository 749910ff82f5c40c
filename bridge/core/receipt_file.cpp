// Receipt files read into one record.
#include "receipt_file.h"

namespace vrk {
namespace {

// Reads the values of one section, remembering the first that is no number.
class SectionReader {
public:
    SectionReader(const IniText& ini, std::size_t section, const NumberFormat& numbers, std::string& problem)
        : ini_(ini), section_(section), numbers_(numbers), problem_(problem)
    {
    }

    std::string Text(std::string_view key) const { return ini_.Value(section_, key).value_or(""); }

    int Integer(std::string_view key) const { return Read(key, ParseInteger, 0); }

    double Number(std::string_view key) const
    {
        return Read(key, [&](std::string_view v) { return ParseNumber(v, numbers_); }, 0.0);
    }

    Amount Money(std::string_view key) const
    {
        return Read(key, [&](std::string_view v) { return ParseAmount(v, numbers_); }, Amount{});
    }

private:
    // A missing or empty value gives none without a problem. A value that fails to parse also
    // gives none, and is recorded as "[section] key=value" only if no problem is recorded yet. All
    // readers of one reading share that string, so the first bad value anywhere in the file is the
    // one kept.
    template <typename Parse, typename T>
    T Read(std::string_view key, Parse parse, T none) const
    {
        const auto value = ini_.Value(section_, key);
        if (!value || value->empty())
            return none;
        const auto parsed = parse(*value);
        if (parsed)
            return static_cast<T>(*parsed);
        if (problem_.empty())
            problem_ = "[" + ini_.SectionName(section_) + "] " + std::string(key) + "=" + *value;
        return none;
    }

    const IniText& ini_;
    std::size_t section_;
    const NumberFormat& numbers_;
    std::string& problem_;
};

// Only names made purely of digits count, so signs and blanks are refused even though ParseInteger
// would accept them. "007" counts as item 7. "0" does not count, and neither does a name too large
// for 32 bits.
bool IsItemSection(const std::string& name)
{
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto n = ParseInteger(name);
    return n && *n > 0;
}

}  // namespace

ReceiptFileReading ReadReceiptFile(const IniText& ini, const NumberFormat& numbers)
{
    ReceiptFileReading reading;
    const auto yazarKasa = ini.FindSection(fis::kYazarKasa);
    const auto fisSection = ini.FindSection(fis::kFis);
    // The problem names the first missing section, checked in the order [YazarKasa], then [Fis].
    if (!yazarKasa || !fisSection) {
        reading.kind = ReceiptFileReading::Kind::Incomplete;
        reading.problem = !yazarKasa ? "[YazarKasa]" : "[Fis]";
        return reading;
    }
    ReceiptFile& r = reading.receipt;
    const SectionReader device(ini, *yazarKasa, numbers, reading.problem);
    r.SeriNo = device.Text(fis::kSeriNo);
    r.Port = device.Text(fis::kPort);
    const SectionReader receipt(ini, *fisSection, numbers, reading.problem);
    r.Onay = receipt.Integer(fis::kOnay);
    if (!reading.problem.empty()) {
        reading.kind = ReceiptFileReading::Kind::BadValue;
        return reading;
    }
    if (r.Onay != 0) {
        // Approved already: filed as it is; the total only shows in the icon's hint.
        std::string ignored;
        // This reader writes its problem into a throwaway string, so a bad AltToplam in an
        // approved file only reads as 0 and cannot make the file a BadValue.
        r.AltToplam = SectionReader(ini, *fisSection, numbers, ignored).Money(fis::kAltToplam);
        return reading;
    }
    r.AltToplam = receipt.Money(fis::kAltToplam);
    r.IndirimTutari = receipt.Money(fis::kIndirimTutari);
    r.OdemeTuru = receipt.Integer(fis::kOdemeTuru);
    // Every section is walked in file order, [YazarKasa] and [Fis] included. A "#" section only
    // counts after Parcali has appeared, so any before it are ignored. A bad value in an item or
    // split section makes the whole file a BadValue.
    for (std::size_t s = 0; s < ini.SectionCount(); ++s) {
        const std::string& name = ini.SectionName(s);
        const SectionReader section(ini, s, numbers, reading.problem);
        if (IsItemSection(name)) {
            r.items.push_back({section.Text(fis::kKalemAdi), section.Number(fis::kMiktar), section.Number(fis::kFiyat),
                               section.Integer(fis::kKisimNo)});
        } else if (name == fis::kParcali) {
            r.ParcaliVar = true;
        } else if (r.ParcaliVar && name.find('#') != std::string::npos) {
            r.splitPayments.push_back({section.Integer(fis::kOdemeTuru), section.Money(fis::kTutar)});
        }
    }
    if (!reading.problem.empty())
        reading.kind = ReceiptFileReading::Kind::BadValue;
    return reading;
}

Amount ItemsDue(const ReceiptFile& receipt)
{
    Amount due;
    for (const ReceiptItemLine& item : receipt.items)
        due += LineAmount(item.Miktar, item.Fiyat);
    // The discount is taken off only when it is positive and there is at least one item. For
    // example, 2 × 1,50 less 0,50 comes to 2,50.
    if (!receipt.items.empty() && receipt.IndirimTutari > Amount{})
        due -= receipt.IndirimTutari;
    return due;
}

std::vector<SplitPayment> PaymentParts(const ReceiptFile& receipt)
{
    if (receipt.ParcaliVar)
        return receipt.splitPayments;
    // Without Parcali the whole payment is one part, of OdemeTuru, for AltToplam less
    // IndirimTutari.
    return {{receipt.OdemeTuru, PaymentsOf(receipt)}};
}

PaymentCheck CheckPayments(const ReceiptFile& receipt)
{
    using Kind = PaymentCheck::Kind;
    // Example: due 10,00, with parts cash 4,00 and then card 7,00. The cash leaves 6,00, and the
    // card is above that, so the result is CardAboveDue with due 6,00 and paid 7,00.
    const Amount due = ItemsDue(receipt);
    const Amount paying = PaymentsOf(receipt);
    if (paying < due)
        return {.kind = Kind::Short, .due = due, .paid = paying, .parts = {}};
    PaymentCheck check;
    Amount left = due;
    for (const SplitPayment& part : PaymentParts(receipt)) {
        // This needs at least one part already taken, so a first part is never skipped. A first
        // part of 0 is therefore always NoAmount, even when nothing is due.
        const bool allPaid = !check.parts.empty() && left == Amount{};
        if (allPaid && part.Tutar == Amount{})
            continue;
        Kind refused = Kind::Covered;
        if (part.Tutar <= Amount{})
            refused = Kind::NoAmount;
        else if (allPaid)
            refused = Kind::AfterBalance;
        else if (part.OdemeTuru == fis::kOdemeTuruKart && part.Tutar > left)
            refused = Kind::CardAboveDue;
        if (refused != Kind::Covered)
            return {.kind = refused, .due = left, .paid = part.Tutar, .parts = {}};
        // Left is clamped at 0, so cash beyond what is due gives 0 left rather than a negative
        // balance.
        left = part.Tutar < left ? left - part.Tutar : Amount{};  // cash above it gives change
        check.parts.push_back(part);
    }
    return check;
}

Amount PaymentsOf(const ReceiptFile& receipt)
{
    // The discount is subtracted here whether or not there are items.
    if (!receipt.ParcaliVar)
        return receipt.AltToplam - receipt.IndirimTutari;
    Amount paid;
    for (const SplitPayment& part : receipt.splitPayments)
        paid += part.Tutar;
    return paid;
}

}  // namespace vrk
