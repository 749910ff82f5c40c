// KV_strerror: the 97 texts of the result codes, byte for byte, and
// "Tanımsız Hata" for every other value.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "KvExternalEasy.h"

namespace {

// The text every value that is not a result code gets.
constexpr const char* kUndefined = "Tanımsız Hata";

// Known answers, written out independently of the library's table.
const std::map<int, std::string> kTexts = {
    {0, "OK"},
    {2, "Cihaz servise kayıtlı değil"},
    {4, "İşlem devam ediyor"},
    {-1, "Genel Hata. İşlem Başarısız."},
    {-2, "Paket Hatası"},
    {-3, "Kripto Hatası"},
    {-4, "İşlem Sıralama Hatası"},
    {-7, "Bu işlem için ÖKC satış ekranında olmalıdır"},
    {-8, "Girilen alışveriş kimlik değeri son değerle uyuşmuyor"},
    {-9, "Yazarkasa cevap vermiyor"},
    {-10, "Güvenli Alan İletişim Hatası"},
    {-11, "Güvenli alan kimlik doğrulaması yapılamadı"},
    {-12, "Güvenli alan kapağı açıldı.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {-13, "Güvenli alan ağ koruması bozulmuş.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {-14, "Güvenli alan pili bitmiş.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {-18, "Boş hafıza alanı"},
    {-19, "Hafıza Alanı Boş Değil"},
    {-20, "Mali Hafıza İletişim Hatası"},
    {-21, "Mali Hafıza Kurulumu Yapılmamış"},
    {-22, "Cihaz mali hale alınmamış"},
    {-23, "Mali Hafıza Dolu"},
    {-24, "Başka cihaza ait mali hafıza takılmış"},
    {-29, "Mali Hafıza Veri Hatası"},
    {-30, "Ekü hafıza kartı takılı değil"},
    {-31, "Ekü hafıza kurulumu yapılmamış"},
    {-32, "Ekü hafıza dolmak üzere"},
    {-33, "Ekü hafıza dolmuş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {-34, "Eski yada kapatılmış ekü hafıza takılmış."},
    {-35, "Başka bir cihaza ait Ekü hafıza"},
    {-36, "Ekü hafıza veri hatası. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {-37, "Ekü hafıza iletişim hatası"},
    {-38, "Ekü hafıza dolduğu için sadece Z raporu alınmasına izin verilir."},
    {-40, "Fiş limiti aşıldı.\n Bir satış fişi toplamı, \nfiş limiti değerinden fazla olamaz"},
    {-41, "Kısım limiti aşıldı.\n Bir satış kalemi tutarı, \n bağlı olduğu kısmın limit değerinden\n fazla olamaz"},
    {-42, "Kısım tanımı yapılmamış"},
    {-43, "Kdv tanımı yapılmamış"},
    {-44, "Plu tanımı yapılmamış"},
    {-45, "Bu ödeme tipinde fiş tutarının üzerinde bir ödeme tutarı kabul edilmez."},
    {-46, "Bir satış fişinde en fazla 60 adet kalem olabilir. Lütfen fişi sonlandırınız."},
    {-47, "İndirim/Artırım yapılmış satış kalemleri iptal edilemez."},
    {-48, "Ödeme alınmış fişler iptal edilemez."},
    {-51, "İşlem iptal edildi"},
    {-60, "Raporlama için herhangi bir kayıt bulunamadı"},
    {-70, "Kağıt yok yada yazıcı kapağı açılmış"},
    {-71, "Yazıcı ısınmış. Uzun yazma işlemi yapılmış. Lütfen 3dk bekleyip tekrar deneyiniz."},
    {-72, "Girilen tarih/saat bilgisi, son mali işlemin tarih/saat bilgisinden eski olamaz."},
    {-73, "Olay kaydı veri bütünlük hatası. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {-74, "Zaman bilgisi cihazdaki son mali işlemin zaman bilgisinden önce olduğundan bu işleme izin verilmez"},
    {-75, "Girilen barkod bilgileri başka bir ürün için tanımlanmış. Tekrar giriniz."},
    {-76, "Olay kaydı verisi silinmiş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {-77, "Zaman bilgisi sıfırlanmış."},
    {-78, "Önceki Ekü ile Z raporu alınız."},
    {-79, "Servis modunda bu işleme izin verilmez."},
    {-80, "Günlük Z raporu yazdırma limiti aşıldı. Bugün tekrar Z raporu alınmasına izin verilmez."},
    {-81, "Zorunlu haller dışında günde birden fazla Z raporu almayınız. Bu işleme belli bir adetten sonra izin verilmeyecektir"},
    {-82, "Cihazın bağlantısız çalışma süresi aşılmıştır. Ağ bağlantısı kurulmadan bu işleme izin verilmez."},
    {-83, "Günlük hafıza veri problemi. Veri mali hafızadan kurtarılarak otomatik Z raporu alınmıştır."},
    {-84, "Bu işlem için önce Z raporu alınmalıdır."},
    {-85, "Bu işlem için önce kasiyer girişi yapılmalıdır."},
    {-86, "Bu işlem için önce yönetici şifre girişi yapılmalıdır."},
    {-87, "Bu işlem için önce yetkili müdahale şifre girişi yapılmalıdır."},
    {-1002, "Harici Entegrasyon Servisi hazır değil"},
    {-1003, "ÖKC meşgul"},
    {-1004, "Terminal No bulunamadı"},
    {-1006, "Bellek tahsisis hatası"},
    {-1007, "JSON parse hatası"},
    {-1020, "Terminal No NULL olamaz"},
    {-1021, "Terminal No uzunluk hatası"},
    {-1022, "Terminal No formatı hatalı"},
    {-1030, "Seri port arayüz ismi NULL olamaz"},
    {-1031, "Seri port zaten eklenmiş"},
    {-1032, "Terminal seri numarası zaten eklenmiş"},
    {-1040, "Ürün açıklaması izin verilen uzunlukta değil"},
    {-1041, "Ürün kısım bilgisi geçersiz"},
    {-1042, "İlgili KDV için birden fazla Kısım tanımlanmış"},
    {-1043, "Kdv-Kısım tablo bilgisinin güncellenmesi gerekli"},
    {-1044, "İlgili KDV için Kısım tanımı yok"},
    {-1045, "Kısım-KDV tablo önbellek mekanizması devre dışı"},
    {-1050, "Vergi numarası uzunluk hatası"},
    {-1051, "Fatura seri numarası uzunluk hatası"},
    {-1060, "ÖKC eşlenmemiş"},
    {-1070, "Geçersiz fatura numarası"},
    {-1071, "Geçersiz döviz kodu"},
    {-1100, "Kasiyer parolası uzunluk hatası"},
    {-1101, "Ekü tarih aralığı sorgusunda son satıra gelindi."},
    {-1102, "Geçersiz satış fiş veya z numarası"},
    {-1103, "Ödeme sürecine başlanıldı"},
    {-1104, "Barkod uzunluk hatası\nMaksimum uzunluk 16 karakter"},
    {-1105, "Bilgi satırı uzunluk hatası\nMaksimum uzunluk 128 karakter"},
    {-1106, "TCKN uzunluk hatası"},
    {-1107, "Başlık bilgisi uzunluk hatası\nMaksimum uzunluk 32 karakter"},
    {-1108, "Başlık alanı 8 satırı geçemez"},
    {-1109, "Bilgi ekranı başlık kısmı 16 karakteri geçemez"},
    {-1110, "Bilgi ekranı mesajı 32 karakteri geçemez"},
    {-1111, "Müşteri bilgi ekranı mesajı 8 karakteri geçemez"},
    {-1112, "Paket gönderilemedi, tekrar deneyiniz"},
    {-1113, "Kredi kartı ödemesi bu fonksiyon tarafından desteklenmemektedir"},
};

// Walks every value from -2000 to 2000, which takes in all 97 known codes, so both a missing text
// and a text given to a stray value are caught.
TEST(ErrorTexts, EveryCodeFromMinus2000To2000FindsExactlyItsText)
{
    // Guards the table itself: std::map keeps a repeated key only once, so a duplicated or dropped
    // entry changes the size.
    ASSERT_EQ(kTexts.size(), 97u);
    int found = 0;
    for (int code = -2000; code <= 2000; ++code) {
        const char* text = KV_strerror(code);
        // A null would make the comparisons below undefined; ASSERT stops the test, and the
        // streamed code names the value that failed.
        ASSERT_NE(text, nullptr) << code;
        const auto expected = kTexts.find(code);
        if (expected == kTexts.end()) {
            // Not in the table: only the fallback text is accepted.
            EXPECT_STREQ(text, kUndefined) << code;
            continue;
        }
        // With the size fixed at 97, found reaches 97 only if every key lies inside the walked
        // range.
        ++found;
        // Compared byte for byte, including the embedded line breaks and the spaces around them.
        EXPECT_EQ(std::string(text), expected->second) << code;
    }
    EXPECT_EQ(found, 97);
}

TEST(ErrorTexts, OddValuesHaveNoText)
{
    // Values beside real codes: 1 and 3 between 2 and 4, -5 between -4 and -7, -1000 and -1001
    // just above -1002, and the int32 extremes far outside the walked range; all get the fallback.
    for (int code : {1, 3, -5, -1000, -1001, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(KV_strerror(code), kUndefined) << code;
}

TEST(ErrorTexts, NamesCarryTheirCodes)
{
    EXPECT_EQ(KV_SUCCESS, 0);
    EXPECT_EQ(KV_ERROR_SAFE_AREA_DOOR_OPEN, -12);
    EXPECT_EQ(KV_ERROR_SERVICE_NOT_READY, -1002);
    // -1000 has a name but no text of its own: the walk above gives it the fallback.
    EXPECT_EQ(KV_ERROR_LIBKVEXTERNAL_EASY_START, -1000);
    EXPECT_EQ(KV_ERROR_CARD_PAYMENT_NOT_SUPPORTED, -1113);
    // The service number is the last of three lines.
    const std::string doorOpen = KV_strerror(KV_ERROR_SAFE_AREA_DOOR_OPEN);
    // rfind gives npos when there is no newline, and npos + 1 wraps to 0, so a one-line text would
    // be compared whole and fail.
    EXPECT_EQ(doorOpen.substr(doorOpen.rfind('\n') + 1), "0800 400 1122");
}

}  // namespace
