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
    static constexpr std::size_t kCapacity = 128;

    consteval IsoText(const char* utf8)
    {
        std::size_t i = 0;
        while (utf8[i] != '\0') {
            const auto lead = static_cast<unsigned char>(utf8[i]);
            unsigned codePoint = lead;
            if (lead >= 0x80) {
                if ((lead & 0xE0) != 0xC0)
                    throw "only one- and two-byte UTF-8 characters belong in these texts";
                codePoint = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
                ++i;
            }
            ++i;
            if (size_ == kCapacity)
                throw "text too long";
            bytes_[size_++] = static_cast<char>(ToIso(codePoint));
        }
    }

    constexpr std::string_view view() const { return {bytes_, size_}; }

private:
    static consteval unsigned ToIso(unsigned codePoint)
    {
        // The six Turkish letters take the places of six Latin-1 letters.
        constexpr struct {
            unsigned codePoint, iso;
        } turkish[] = {{0x11E, 0xD0}, {0x11F, 0xF0}, {0x130, 0xDD}, {0x131, 0xFD}, {0x15E, 0xDE}, {0x15F, 0xFE}};
        for (const auto& t : turkish) {
            if (t.codePoint == codePoint)
                return t.iso;
            if (t.iso == codePoint)
                throw "Latin-1 letter without a place in ISO-8859-9";
        }
        if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
            return codePoint;
        throw "character without a place in ISO-8859-9";
    }

    char bytes_[kCapacity] = {};
    std::size_t size_ = 0;
};

struct ResponseText {
    int32_t code;
    IsoText text;
};

// Ascending by code.
constexpr ResponseText kResponseTexts[] = {
    {0, "OK"},
    {1, "Genel Hata. İşlem Başarısız."},
    {2, "Paket Hatası"},
    {3, "Kripto Hatası"},
    {4, "İşlem Sıralama Hatası"},
    {7, "Bu işlem için ÖKC satış ekranında olmalıdır."},
    {9, "Yazarkasa cevap vermiyor. Tekrar deneyiniz."},
    {10, "Güvenli Alan İletişim Hatası"},
    {11, "Güvenli alan kimlik doğrulaması yapılamadı"},
    {12, "Güvenli alan kapağı açıldı.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {13, "Güvenli alan ağ koruması bozulmuş.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {14, "Güvenli alan pili bitmiş.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {18, "Boş hafıza alanı"},
    {19, "Hafıza Alanı Boş Değil"},
    {20, "Mali Hafıza İletişim Hatası"},
    {21, "Mali Hafıza Kurulumu Yapılmamış"},
    {22, "Cihaz mali hale alınmamış"},
    {23, "Mali Hafıza Dolu"},
    {24, "Başka cihaza ait mali hafıza takılmış"},
    {29, "Mali Hafıza Veri Hatası"},
    {30, "Ekü hafıza kartı takılı değil"},
    {31, "Ekü hafıza kurulumu yapılmamış"},
    {32, "Ekü hafıza dolmak üzere"},
    {33, "Ekü hafıza dolmuş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {34, "Eski yada kapatılmış ekü hafıza takılmış."},
    {35, "Başka bir cihaza ait Ekü hafıza"},
    {36, "Ekü hafıza veri hatası. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {37, "Ekü hafıza iletişim hatası"},
    {38, "Ekü hafıza dolduğu için sadece Z raporu alınmasına izin verilir."},
    {40, "Fiş limiti aşıldı.\n Bir satış fişi toplamı, \nfiş limiti değerinden fazla olamaz"},
    {41, "Kısım limiti aşıldı.\n Bir satış kalemi tutarı, \n bağlı olduğu kısmın limit değerinden\n fazla olamaz"},
    {42, "Kısım tanımı yapılmamış"},
    {43, "Kdv tanımı yapılmamış"},
    {44, "Plu tanımı yapılmamış"},
    {45, "Bu ödeme tipinde fiş tutarının üzerinde bir ödeme tutarı kabul edilmez."},
    {46, "Bir satış fişinde en fazla 30 adet kalem olabilir. Lütfen fişi sonlandırınız."},
    {47, "İndirim/Artırım yapılmış satış kalemleri iptal edilemez."},
    {48, "Ödeme alınmış fişler iptal edilemez."},
    {50, "Genel hata işlem başarısız."},
    {51, "İşlem iptal edildi/vazgeçildi."},
    {52, "İşlem banka uygulaması tarafından reddedildi."},
    {53, "Bağlantı veya cevap yok."},
    {54, "İşlem banka tarafından reddedildi."},
    {60, "Raporlama için herhangi bir kayıt bulunamadı"},
    {70, "Kağıt yok yada yazıcı kapağı açılmış"},
    {71, "Yazıcı ısınmış. Uzun yazma işlemi yapılmış. Lütfen 3dk bekleyip tekrar deneyiniz."},
    {72, "Girilen tarih/saat bilgisi, son mali işlemin tarih/saat bilgisinden eski olamaz."},
    {73, "Olay kaydı veri bütünlük hatası. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {74, "Zaman bilgisi cihazdaki son mali işlemin zaman bilgisinden önce olduğundan bu işleme izin verilmez"},
    {75, "Girilen barkod bilgileri başka bir ürün için tanımlanmış. Tekrar giriniz."},
    {76, "Olay kaydı verisi silinmiş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {77, "Zaman bilgisi sıfırlanmış."},
    {78, "Önceki Ekü ile Z raporu alınız."},
    {79, "Servis modunda bu işleme izin verilmez."},
    {80, "Günlük Z raporu yazdırma limiti aşıldı. Bugün tekrar Z raporu alınmasına izin verilmez."},
    {81, "Zorunlu haller dışında günde birden fazla Z raporu almayınız. Bu işleme belli bir adetten sonra izin verilmeyecektir"},
    {82, "Cihazın bağlantısız çalışma süresi aşılmıştır. Ağ bağlantısı kurulmadan bu işleme izin verilmez."},
    {83, "Günlük hafıza veri problemi. Veri mali hafızadan kurtarılarak otomatik Z raporu alınmıştır."},
    {84, "Bu işlem için önce Z raporu alınmalıdır."},
    {85, "Bu işlem için önce kasiyer girişi yapılmalıdır."},
    {86, "Bu işlem için önce yönetici şifre girişi yapılmalıdır."},
    {87, "Bu işlem için önce yetkili müdahale şifre girişi yapılmalıdır."},
};
static_assert(std::size(kResponseTexts) == 62);
static_assert(std::is_sorted(std::begin(kResponseTexts), std::end(kResponseTexts),
                             [](const ResponseText& a, const ResponseText& b) { return a.code < b.code; }));

}  // namespace

std::string_view errorMessageMap(int32_t code)
{
    const auto* end = std::end(kResponseTexts);
    const auto* it = std::lower_bound(std::begin(kResponseTexts), end, code,
                                      [](const ResponseText& row, int32_t c) { return row.code < c; });
    return it != end && it->code == code ? it->text.view() : std::string_view{};
}

uint32_t tagCodeMap(uint32_t replyTag)
{
    for (uint32_t type = 0; type < kCommandTypeCount; ++type) {
        const CommandInfo* row = FindCommand(type);
        if (row->inReplyTagTable && ReplyTagOf(row->groupTag) == replyTag)
            return type;
    }
    return kUnknownCommandType;
}

}  // namespace kv
