// Register operations: connecting and pairing, void, opening a sale receipt, items, the subtotal discount.
#include "register_operations.h"

#include "messages.h"
#include "texts.h"

namespace vrk {

namespace rv = register_values;

namespace {

std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view p : parts)
        out += p;
    return out;
}

}  // namespace

RegisterOperations::RegisterOperations(FiscalLibrary& library, BridgeView& view, StatusLog& log, BridgeClock& clock,
                                       Settings& settings, NumberFormat numbers)
    : library_(library), view_(view), log_(log), clock_(clock), settings_(settings), numbers_(std::move(numbers))
{
    // A missing or unreadable stored value gives 0, which keeps the fallback in vrkSatisBaslat off
    // until the register has handed out an id.
    s_.receiptIdSON = ParseInteger(settings_.vrkAyarGetir(ayar::kLastReceiptKey, "0", ayar::kGenel)).value_or(0);
}

std::string RegisterOperations::Terminal() const
{
    // The library always gets this trimmed form, while vrkBaglan saves the untrimmed view text to
    // the settings.
    return std::string(TrimBlanks(view_.TerminalText()));
}

std::string RegisterOperations::DateLine() const
{
    return Cat({msg::kDashes, FormatDateTime(clock_.Now()), msg::kDashesAfter});
}

void RegisterOperations::SaveBalance()
{
    // Saved as a number in the user's format, so vrkSatisBaslat can read it back with the same
    // NumberFormat when it falls back.
    settings_.vrkAyarKaydet(ayar::kBalanceKey, FormatNumber(s_.vrkAltToplam.ToDouble(), numbers_), ayar::kGenel);
}

std::string RegisterOperations::vrkKV_strerror(int Err)
{
    // Zero gives empty text without asking the library, and a null pointer from the library also
    // becomes empty text.
    if (Err == 0)
        return {};
    const char* text = library_.strerror(Err);
    return text != nullptr ? text : "";
}

void RegisterOperations::vrkBaglan()
{
    // Cleared first, so any failed pairing returns with Baglandi still false.
    s_.Baglandi = false;
    settings_.vrkAyarKaydet(ayar::kTerminalKey, view_.TerminalText(), ayar::kDevice);
    settings_.vrkAyarKaydet(ayar::kPortKey, view_.PortText(), ayar::kDevice);
    Log("");
    Log("");
    Log(DateLine());
    // Every attempt configures again; a known terminal or port is answered without harm.
    const std::string terminal = Terminal();
    const std::string port(TrimBlanks(view_.PortText()));
    // Only a zero result records the terminal for KnowsTerminal; the results of the serial
    // interface and start_service calls are not checked.
    if (library_.config_add_device(TextArgument(terminal)) == 0)
        configured_.insert(terminal);
    library_.config_add_serial_interface(TextArgument(port));
    library_.start_service();
    // The cashier login comes only after pairing succeeds, and a failed login leaves Baglandi
    // true.
    if (!vrkEslesmeKontrol(PairingLog::Full))
        return;
    s_.Baglandi = true;
    if (library_.login_cashier(TextArgument(Terminal()), rv::kCashierId, rv::kCashierPassword) == 0)
        Log(msg::kCashierLoggedIn);
}

bool RegisterOperations::vrkEslesmeKontrol(PairingLog KontrolYaz)
{
    const bool full = KontrolYaz == PairingLog::Full;
    // Set up front so an unpaired outcome leaves this text for the next void to show; a successful
    // check clears it.
    s_.vrkYazarkasaHatasi = msg::kNotPaired;
    if (full) {
        Log(msg::kWaitingForPairing);
        Log(Cat({msg::kSerialNo, view_.TerminalText()}));
        Log(Cat({msg::kPort, view_.PortText()}));
        Log(Cat({msg::kLastReceiptNo, FormatInteger(s_.receiptIdSON)}));
    }
    Log(Cat({msg::kChecking, "0)"}));
    // At most kPairingChecks checks with kPairingPause after each failure: 50 × 250 ms is about
    // 12.5 s before giving up. Only a result of 1 counts as paired, and each failure overwrites
    // the counter line ("0)", then "1)", and so on).
    for (int attempt = 1; attempt <= rv::kPairingChecks; ++attempt) {
        if (library_.is_device_paired(TextArgument(Terminal())) == 1) {
            if (full) {
                Log(msg::kConnected);
                Log(DateLine());
                Log("");
            }
            s_.vrkYazarkasaHatasi.clear();
            return true;
        }
        Log(Cat({msg::kChecking, FormatInteger(attempt), ")"}), LogLine::ReplaceLast);
        clock_.Pause(rv::kPairingPause);
    }
    if (full)
        Log(msg::kNotConnected);
    return false;
}

bool RegisterOperations::vrkFisIptal()
{
    // A pending error is shown once before voiding, then cleared.
    if (!s_.vrkYazarkasaHatasi.empty())
        Log(s_.vrkYazarkasaHatasi);
    s_.vrkYazarkasaHatasi.clear();
    Log(msg::kVoiding);
    // On failure the subtotal stays as it was; only a voided receipt resets it to zero, shows it
    // and saves it.
    if (library_.print_receipt_void(TextArgument(Terminal())) != 0) {
        s_.vrkYazarkasaHatasi = msg::kVoidFailed;
        Log(s_.vrkYazarkasaHatasi);
        Log(msg::kVoidFailedRule);
        return false;
    }
    Log(msg::kVoided);
    s_.vrkAltToplam = Amount{};
    view_.ShowSubtotal(s_.vrkAltToplam);
    SaveBalance();
    return true;
}

bool RegisterOperations::vrkSatisBaslat()
{
    Log("");
    // Zeroed before the register is asked, so the subtotal starts at zero even when opening fails.
    s_.vrkAltToplam = Amount{};
    Log(msg::kStartingReceipt);
    clock_.ProcessEvents();
    s_.receiptId = library_.begin_sale_receipt(TextArgument(Terminal()));
    // A positive result is the new id and is saved as the last receipt; zero or a negative result
    // is kept in receiptId as an error code and turned into text by vrkKV_strerror.
    if (s_.receiptId > 0) {
        settings_.vrkAyarKaydet(ayar::kLastReceiptKey, FormatInteger(s_.receiptId), ayar::kGenel);
        s_.receiptIdSON = s_.receiptId;
        clock_.ProcessEvents();
        Log("");
        Log(DateLine());
        Log(Cat({msg::kSaleMayBegin, FormatInteger(s_.receiptId), ")"}));
        return true;
    }
    s_.vrkYazarkasaHatasi =
        Cat({msg::kCannotStart, FormatInteger(s_.receiptId), " => ", vrkKV_strerror(s_.receiptId)});
    Log(s_.vrkYazarkasaHatasi);
    // The fallback still returns false: the buttons continue with the last id and the saved
    // balance, or 0 when the balance cannot be read.
    if (s_.receiptIdSON > 0) {
        // The buttons go on with the last receipt the register handed out.
        s_.receiptId = s_.receiptIdSON;
        const std::string saved = settings_.vrkAyarGetir(ayar::kBalanceKey, "0", ayar::kGenel);
        view_.ShowSubtotal(ParseAmount(saved, numbers_).value_or(Amount{}));
        Log(Cat({msg::kFellBackToLast, FormatInteger(s_.receiptId), ")"}));
    }
    return false;
}

std::string RegisterOperations::ItemName(std::string_view KalemAdi) const
{
    // The name is cut to characters first, then to bytes, with blanks trimmed after each cut, so a
    // 20-character name still fits the library's byte limit.
    const std::string first(TrimBlanks(FirstCharacters(KalemAdi, rv::kItemNameCharacters)));
    return std::string(TrimBlanks(CutToBytes(first, rv::kItemNameBytes)));
}

bool RegisterOperations::vrkKalemEkle(std::string_view KalemAdi, double Miktar, double KdvDahilFiyat, int KisimNo)
{
    clock_.ProcessEvents();
    const std::string name = ItemName(KalemAdi);
    const std::string figures = Cat({msg::kItemSeparator, FormatNumber(Miktar, numbers_), msg::kItemSeparator,
                                     FormatNumber(KdvDahilFiyat, numbers_)});
    Log(Cat({msg::kAddingItem, name, figures}));
    const int r = library_.print_receipt_product_item(TextArgument(Terminal()), TextArgument(name), 0, Miktar, KisimNo, KdvDahilFiyat);
    // On failure the error is kept and logged, and a positive receiptId voids the receipt, which
    // also zeroes the subtotal. Only a sold item adds its line amount.
    bool sold = r == 0;
    if (!sold) {
        s_.vrkYazarkasaHatasi = Cat({msg::kItemFailed, FormatInteger(r), " => ", vrkKV_strerror(r)});
        Log(s_.vrkYazarkasaHatasi);
        if (s_.receiptId > 0)
            vrkFisIptal();
    } else {
        s_.vrkAltToplam += LineAmount(Miktar, KdvDahilFiyat);
        Log(Cat({msg::kItemAdded, name, figures}), LogLine::ReplaceLast);
    }
    // The subtotal is shown and saved whether or not the item sold.
    view_.ShowSubtotal(s_.vrkAltToplam);
    SaveBalance();
    return sold;
}

void RegisterOperations::KalemleriEkle()
{
    // Each call is independent, so a failing item voids the receipt and the items after it are
    // still sent.
    vrkKalemEkle("EKMEK SİRKESİ", 1, 9, 1);
    vrkKalemEkle("ÜLKER ÇİKOLATALI GOFRET", 1, 9, 2);
    vrkKalemEkle("YOĞURT", 1.75, 20, 3);
    vrkKalemEkle("ÜZÜM SİRKESİ", 1, 9, 4);
}

bool RegisterOperations::vrkAltIskontoEkle(Amount Tutar)
{
    // A discount equal to the subtotal is allowed and brings it to zero. For example, 14 off 114
    // leaves 100.
    if (Tutar > s_.vrkAltToplam) {
        s_.vrkYazarkasaHatasi = msg::kDiscountTooLarge;
        Log(s_.vrkYazarkasaHatasi);
        return false;
    }
    Log(msg::kAddingDiscount);
    const std::string descr(msg::kDiscountName);
    const int r = library_.receipt_adjustment_by_section(TextArgument(Terminal()), descr.c_str(), rv::kAdjustmentByAmount,
                                                         rv::kDiscountSubtotal, Tutar.ToDouble(), 0, s_.receiptId);
    if (r != 0) {
        s_.vrkYazarkasaHatasi = Cat({msg::kDiscountFailed, FormatInteger(r), " => ", vrkKV_strerror(r), "\\n"});
        Log(s_.vrkYazarkasaHatasi);
        return false;
    }
    // Subtracted only after the register accepts the discount, so a failed call leaves the
    // subtotal unchanged.
    s_.vrkAltToplam -= Tutar;
    view_.ShowSubtotal(s_.vrkAltToplam);
    Log(Cat({msg::kDiscountAdded, FormatAmount(Tutar, numbers_), "TL)"}), LogLine::ReplaceLast);
    return true;
}

}  // namespace vrk
