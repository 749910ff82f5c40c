// The response code texts (written in UTF-8, kept in ISO-8859-9) and the reply tag table.
#include "response_texts.h"

#include <algorithm>
#include <cstddef>

#include "command_table.h"

namespace kv {
namespace {

// A text written in UTF-8 in this source and stored as ISO-8859-9, converted
// while compiling: a character outside ISO-8859-9 does not compile.
class IsoText {
public:
    // Each text's converted bytes must fit in this capacity; a longer text stops compilation.
    static constexpr std::size_t kCapacity = 128;

    // Consteval, so every throw below becomes a compile error instead of a runtime exception.
    // Worked example: "İ" is C4 B0, giving (0x04 << 6) | 0x30 = U+0130, which ToIso stores as
    // 0xDD.
    consteval IsoText(const char* utf8)
    {
        std::size_t i = 0;
        while (utf8[i] != '\0') {
            const auto lead = static_cast<unsigned char>(utf8[i]);
            unsigned codePoint = lead;
            if (lead >= 0x80) {
                // Three- and four-byte lead bytes are rejected, because every code point ToIso can
                // place lies below U+0800.
                if ((lead & 0xE0) != 0xC0)
                    throw "only one- and two-byte UTF-8 characters belong in these texts";
                codePoint = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
                // Skips the continuation byte; the ++i below then moves past the lead byte.
                ++i;
            }
            ++i;
            // Checked before writing, so bytes_ never overflows.
            if (size_ == kCapacity)
                throw "text too long";
            bytes_[size_++] = static_cast<char>(ToIso(codePoint));
        }
    }

    // Uses size_ for the length, so the view has no terminating zero and may hold 0xFD and similar
    // bytes as they are.
    constexpr std::string_view view() const { return {bytes_, size_}; }

private:
    // Example: ğ (U+011F) maps to 0xF0 and ş (U+015F) to 0xFE.
    static consteval unsigned ToIso(unsigned codePoint)
    {
        // The six Turkish letters take the places of six Latin-1 letters.
        constexpr struct {
            unsigned codePoint, iso;
        } turkish[] = {{0x11E, 0xD0}, {0x11F, 0xF0}, {0x130, 0xDD}, {0x131, 0xFD}, {0x15E, 0xDE}, {0x15F, 0xFE}};
        for (const auto& t : turkish) {
            if (t.codePoint == codePoint)
                return t.iso;
            // A Latin-1 letter whose byte is taken by a Turkish letter, such as U+00D0, is
            // rejected: stored as is, it would read back as the Turkish letter.
            if (t.iso == codePoint)
                throw "Latin-1 letter without a place in ISO-8859-9";
        }
        // ASCII and U+00A0..U+00FF keep their value as the byte. C1 controls (0x80..0x9F) and
        // anything above U+00FF are rejected.
        if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
            return codePoint;
        throw "character without a place in ISO-8859-9";
    }

    char bytes_[kCapacity] = {};
    std::size_t size_ = 0;
};

// The text is converted to ISO-8859-9 when the table is built, so lookups hand out stored bytes
// with no conversion at run time.
struct ResponseText {
    ResponseCode code;
    IsoText text;
};

// Ascending by code.
constexpr ResponseText kResponseTexts[] = {
    {ResponseCode::Ok, "OK"},
    {ResponseCode::GeneralError, "Genel Hata. İşlem Başarısız."},
    {ResponseCode::PacketError, "Paket Hatası"},
    {ResponseCode::CryptoError, "Kripto Hatası"},
    {ResponseCode::SequenceError, "İşlem Sıralama Hatası"},
    {ResponseCode::NotOnSaleScreen, "Bu işlem için ÖKC satış ekranında olmalıdır."},
    {ResponseCode::NotAnswering, "Yazarkasa cevap vermiyor. Tekrar deneyiniz."},
    {ResponseCode::SecureAreaCommunication, "Güvenli Alan İletişim Hatası"},
    {ResponseCode::SecureAreaAuthentication, "Güvenli alan kimlik doğrulaması yapılamadı"},
    {ResponseCode::SecureAreaCoverOpened, "Güvenli alan kapağı açıldı.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {ResponseCode::SecureAreaMeshBroken, "Güvenli alan ağ koruması bozulmuş.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {ResponseCode::SecureAreaBatteryDead, "Güvenli alan pili bitmiş.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {ResponseCode::MemoryAreaEmpty, "Boş hafıza alanı"},
    {ResponseCode::MemoryAreaNotEmpty, "Hafıza Alanı Boş Değil"},
    {ResponseCode::FiscalMemoryCommunication, "Mali Hafıza İletişim Hatası"},
    {ResponseCode::FiscalMemoryNotSetUp, "Mali Hafıza Kurulumu Yapılmamış"},
    {ResponseCode::NotFiscalised, "Cihaz mali hale alınmamış"},
    {ResponseCode::FiscalMemoryFull, "Mali Hafıza Dolu"},
    {ResponseCode::FiscalMemoryOfAnotherDevice, "Başka cihaza ait mali hafıza takılmış"},
    {ResponseCode::FiscalMemoryData, "Mali Hafıza Veri Hatası"},
    {ResponseCode::EjCardMissing, "Ekü hafıza kartı takılı değil"},
    {ResponseCode::EjNotSetUp, "Ekü hafıza kurulumu yapılmamış"},
    {ResponseCode::EjNearlyFull, "Ekü hafıza dolmak üzere"},
    {ResponseCode::EjFull, "Ekü hafıza dolmuş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {ResponseCode::EjOldOrClosed, "Eski yada kapatılmış ekü hafıza takılmış."},
    {ResponseCode::EjOfAnotherDevice, "Başka bir cihaza ait Ekü hafıza"},
    {ResponseCode::EjData, "Ekü hafıza veri hatası. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {ResponseCode::EjCommunication, "Ekü hafıza iletişim hatası"},
    {ResponseCode::EjFullZReportOnly, "Ekü hafıza dolduğu için sadece Z raporu alınmasına izin verilir."},
    {ResponseCode::ReceiptLimitExceeded, "Fiş limiti aşıldı.\n Bir satış fişi toplamı, \nfiş limiti değerinden fazla olamaz"},
    {ResponseCode::SectionLimitExceeded, "Kısım limiti aşıldı.\n Bir satış kalemi tutarı, \n bağlı olduğu kısmın limit değerinden\n fazla olamaz"},
    {ResponseCode::SectionNotDefined, "Kısım tanımı yapılmamış"},
    {ResponseCode::VatNotDefined, "Kdv tanımı yapılmamış"},
    {ResponseCode::PluNotDefined, "Plu tanımı yapılmamış"},
    {ResponseCode::Overpayment, "Bu ödeme tipinde fiş tutarının üzerinde bir ödeme tutarı kabul edilmez."},
    {ResponseCode::TooManyItems, "Bir satış fişinde en fazla 30 adet kalem olabilir. Lütfen fişi sonlandırınız."},
    {ResponseCode::VoidOfAdjustedItem, "İndirim/Artırım yapılmış satış kalemleri iptal edilemez."},
    {ResponseCode::VoidOfPaidReceipt, "Ödeme alınmış fişler iptal edilemez."},
    {ResponseCode::BankGeneralError, "Genel hata işlem başarısız."},
    {ResponseCode::BankCancelled, "İşlem iptal edildi/vazgeçildi."},
    {ResponseCode::BankApplicationRefused, "İşlem banka uygulaması tarafından reddedildi."},
    {ResponseCode::BankNoConnection, "Bağlantı veya cevap yok."},
    {ResponseCode::BankRefused, "İşlem banka tarafından reddedildi."},
    {ResponseCode::NoRecords, "Raporlama için herhangi bir kayıt bulunamadı"},
    {ResponseCode::PaperOutOrCoverOpen, "Kağıt yok yada yazıcı kapağı açılmış"},
    {ResponseCode::PrinterOverheated, "Yazıcı ısınmış. Uzun yazma işlemi yapılmış. Lütfen 3dk bekleyip tekrar deneyiniz."},
    {ResponseCode::DateBeforeLastFiscal, "Girilen tarih/saat bilgisi, son mali işlemin tarih/saat bilgisinden eski olamaz."},
    {ResponseCode::EventLogIntegrity, "Olay kaydı veri bütünlük hatası. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {ResponseCode::TimeBeforeLastFiscal, "Zaman bilgisi cihazdaki son mali işlemin zaman bilgisinden önce olduğundan bu işleme izin verilmez"},
    {ResponseCode::BarcodeTaken, "Girilen barkod bilgileri başka bir ürün için tanımlanmış. Tekrar giriniz."},
    {ResponseCode::EventLogDeleted, "Olay kaydı verisi silinmiş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {ResponseCode::ClockReset, "Zaman bilgisi sıfırlanmış."},
    {ResponseCode::ZReportWithPreviousEj, "Önceki Ekü ile Z raporu alınız."},
    {ResponseCode::ServiceMode, "Servis modunda bu işleme izin verilmez."},
    {ResponseCode::DailyZReportLimit, "Günlük Z raporu yazdırma limiti aşıldı. Bugün tekrar Z raporu alınmasına izin verilmez."},
    {ResponseCode::TooManyZReports, "Zorunlu haller dışında günde birden fazla Z raporu almayınız. Bu işleme belli bir adetten sonra izin verilmeyecektir"},
    {ResponseCode::OfflineTimeExceeded, "Cihazın bağlantısız çalışma süresi aşılmıştır. Ağ bağlantısı kurulmadan bu işleme izin verilmez."},
    {ResponseCode::DailyMemoryRecovered, "Günlük hafıza veri problemi. Veri mali hafızadan kurtarılarak otomatik Z raporu alınmıştır."},
    {ResponseCode::ZReportFirst, "Bu işlem için önce Z raporu alınmalıdır."},
    {ResponseCode::CashierLoginFirst, "Bu işlem için önce kasiyer girişi yapılmalıdır."},
    {ResponseCode::AdminLoginFirst, "Bu işlem için önce yönetici şifre girişi yapılmalıdır."},
    {ResponseCode::ServiceLoginFirst, "Bu işlem için önce yetkili müdahale şifre girişi yapılmalıdır."},
};
// The sort order is enforced because errorMessageMap finds rows by binary search; an unsorted
// table would miss codes that are present.
static_assert(std::size(kResponseTexts) == 62);
static_assert(std::is_sorted(std::begin(kResponseTexts), std::end(kResponseTexts),
                             [](const ResponseText& a, const ResponseText& b) { return a.code < b.code; }));

}  // namespace

std::string_view errorMessageMap(int32_t code)
{
    // Searches on the code's underlying integer, so any int32, including values that name no
    // ResponseCode, can be looked up.
    const auto* end = std::end(kResponseTexts);
    const auto* it = std::lower_bound(std::begin(kResponseTexts), end, code,
                                      [](const ResponseText& row, int32_t c) { return ToUnderlying(row.code) < c; });
    // lower_bound returns the first row not below `code`, so equality is checked too; an unknown
    // code gives an empty view. A found view points into the static table and stays valid for the
    // whole run.
    return it != end && ToUnderlying(it->code) == code ? it->text.view() : std::string_view{};
}

// A linear scan over all 49 types, comparing each row's derived reply tag: FF8E01 matches the row
// whose group tag is FF8B01. The first matching type wins.
uint32_t tagCodeMap(uint32_t replyTag)
{
    for (uint32_t type = 0; type < kCommandTypeCount; ++type) {
        const CommandInfo* row = FindCommand(type);
        // The data query row is skipped, so its reply tag maps to nothing here.
        if (row->inReplyTagTable && ReplyTagOf(row->groupTag) == replyTag)
            return type;
    }
    // Returned both for a tag of no listed request and for the data query's reply tag.
    return kUnknownCommandType;
}

}  // namespace kv
