// The texts of the result codes, and the last message of a terminal.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "KvExternalEasy.h"
#include "easy_context.h"
#include "export_guard.h"
#include "worker_thread.h"

namespace kv::easy {
namespace {

// The calling thread's own copy of each terminal's last message: another
// thread's reply may replace the entry's text at any moment, and one
// terminal's copy must not change under a caller who still reads another's.
using LastErrorCopies = std::map<std::string, std::array<char, kLastMessageSize>, std::less<>>;

// Null when the thread's table cannot be made or kept.
LastErrorCopies* ThisThreadsCopies()
{
    // Never destroyed: threads may ask until the process ends.
    static PerThreadSlot* const slot =
        new PerThreadSlot([](void* copies) { delete static_cast<LastErrorCopies*>(copies); });
    // Get returns the table this thread stored earlier, so each thread builds at most one table
    // and every later call reuses it.
    if (void* held = slot->Get())
        return static_cast<LastErrorCopies*>(held);
    // The new table stays owned by the unique_ptr until the slot accepts it, so if Set fails the
    // table is freed here and not leaked.
    auto copies = std::make_unique<LastErrorCopies>();
    // A thread whose table cannot be stored gets null, which KV_get_last_error turns into a NULL
    // answer.
    if (!slot->Set(copies.get()))
        return nullptr;
    // Ownership passes to the slot only after Set succeeded, and the delete function given to the
    // slot above is what frees it.
    return copies.release();
}

// Pairs one result code with its fixed text. The texts are string literals, so pointers to them
// stay valid for the whole process.
struct ErrorText {
    int code;
    const char* text;
};

// The answer of KV_strerror for any code that has no entry in kErrorTexts.
constexpr const char* kUndefinedText = "Tanımsız Hata";

// The table is searched from the top, so if a code were listed twice, only its first text could
// ever be returned. Several texts hold newlines, so a caller that shows them must allow more than
// one line.
constexpr ErrorText kErrorTexts[] = {
    {KV_SUCCESS, "OK"},
    {KV_DEVICE_NOT_REGISTERED, "Cihaz servise kayıtlı değil"},
    {KV_OPERATION_IN_PROGRESS, "İşlem devam ediyor"},
    {KV_ERROR_GENERIC, "Genel Hata. İşlem Başarısız."},
    {KV_ERROR_PACKET, "Paket Hatası"},
    {KV_ERROR_CRYPTO, "Kripto Hatası"},
    {KV_ERROR_ORDERING, "İşlem Sıralama Hatası"},
    {KV_ERROR_OKC_SALE_SCREEN, "Bu işlem için ÖKC satış ekranında olmalıdır"},
    {KV_ERROR_RECEIPT_ID_MATCH_FAILED, "Girilen alışveriş kimlik değeri son değerle uyuşmuyor"},
    {KV_ERROR_DEVICE_NOT_RESPONDING, "Yazarkasa cevap vermiyor"},
    {KV_ERROR_SAFE_AREA_COMMUNICATION, "Güvenli Alan İletişim Hatası"},
    {KV_ERROR_SAFE_AREA_AUTH_FAILED, "Güvenli alan kimlik doğrulaması yapılamadı"},
    {KV_ERROR_SAFE_AREA_DOOR_OPEN, "Güvenli alan kapağı açıldı.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {KV_ERROR_SAFE_AREA_NETWORK_SAFETY, "Güvenli alan ağ koruması bozulmuş.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {KV_ERROR_SAFE_AREA_BATTERY_EMPTY, "Güvenli alan pili bitmiş.\n ÖKC Çözüm Merkezini arayınız.\n0800 400 1122"},
    {KV_ERROR_SAFE_AREA_EMPTY, "Boş hafıza alanı"},
    {KV_ERROR_SAFE_AREA_NOT_EMPTY, "Hafıza Alanı Boş Değil"},
    {KV_ERROR_FISCAL_COMMUNICATION, "Mali Hafıza İletişim Hatası"},
    {KV_ERROR_FISCAL_NOT_INSTALLED, "Mali Hafıza Kurulumu Yapılmamış"},
    {KV_ERROR_FISCAL_NOT_INITIALIZED, "Cihaz mali hale alınmamış"},
    {KV_ERROR_FISCAL_FULL, "Mali Hafıza Dolu"},
    {KV_ERROR_FISCAL_WRONG_DEVICE, "Başka cihaza ait mali hafıza takılmış"},
    {KV_ERROR_FISCAL_DATA, "Mali Hafıza Veri Hatası"},
    {KV_ERROR_EJ_NOT_FOUND, "Ekü hafıza kartı takılı değil"},
    {KV_ERROR_EJ_NOT_INSTALLED, "Ekü hafıza kurulumu yapılmamış"},
    {KV_ERROR_EJ_GETTING_FULL, "Ekü hafıza dolmak üzere"},
    {KV_ERROR_EJ_FULL, "Ekü hafıza dolmuş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {KV_ERROR_EJ_OLD_OR_CLOSED, "Eski yada kapatılmış ekü hafıza takılmış."},
    {KV_ERROR_EJ_WRONG_DEVICE, "Başka bir cihaza ait Ekü hafıza"},
    {KV_ERROR_EJ_DATA, "Ekü hafıza veri hatası. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {KV_ERROR_EJ_COMMUNICATION, "Ekü hafıza iletişim hatası"},
    {KV_ERROR_EJ_FULL_ONLY_ZREPORT, "Ekü hafıza dolduğu için sadece Z raporu alınmasına izin verilir."},
    {KV_ERROR_RECEIPT_LIMIT, "Fiş limiti aşıldı.\n Bir satış fişi toplamı, \nfiş limiti değerinden fazla olamaz"},
    {KV_ERROR_SECTION_LIMIT, "Kısım limiti aşıldı.\n Bir satış kalemi tutarı, \n bağlı olduğu kısmın limit değerinden\n fazla olamaz"},
    {KV_ERROR_SECTION_NOT_DEFINED, "Kısım tanımı yapılmamış"},
    {KV_ERROR_VAT_NOT_DEFINED, "Kdv tanımı yapılmamış"},
    {KV_ERROR_PLU_NOT_DEFINED, "Plu tanımı yapılmamış"},
    {KV_ERROR_PAYMENT_AMOUNT_ON_PAYMENT_TYPE, "Bu ödeme tipinde fiş tutarının üzerinde bir ödeme tutarı kabul edilmez."},
    {KV_ERROR_MAX_ITEM, "Bir satış fişinde en fazla 60 adet kalem olabilir. Lütfen fişi sonlandırınız."},
    {KV_ERROR_VOID_AFTER_ITEM_DISCOUNT, "İndirim/Artırım yapılmış satış kalemleri iptal edilemez."},
    {KV_ERROR_VOID_AFTER_PAYMENT, "Ödeme alınmış fişler iptal edilemez."},
    {KV_ERROR_OPERATION_CANCELLED, "İşlem iptal edildi"},
    {KV_ERROR_NO_RECORD_FOUND_FOR_REPORT, "Raporlama için herhangi bir kayıt bulunamadı"},
    {KV_ERROR_PAPER_OUT_OR_DOOR_OPEN, "Kağıt yok yada yazıcı kapağı açılmış"},
    {KV_ERROR_PRINTER_HEAT, "Yazıcı ısınmış. Uzun yazma işlemi yapılmış. Lütfen 3dk bekleyip tekrar deneyiniz."},
    {KV_ERROR_INPUT_TIME_BEFORE_LAST_FISCAL, "Girilen tarih/saat bilgisi, son mali işlemin tarih/saat bilgisinden eski olamaz."},
    {KV_ERROR_EVENT_LOG_INTEGRITY, "Olay kaydı veri bütünlük hatası. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {KV_ERROR_TIME_BEFORE_LAST_FISCAL, "Zaman bilgisi cihazdaki son mali işlemin zaman bilgisinden önce olduğundan bu işleme izin verilmez"},
    {KV_ERROR_EXISTING_BARCODE, "Girilen barkod bilgileri başka bir ürün için tanımlanmış. Tekrar giriniz."},
    {KV_ERROR_REMOVED_EVENT_LOGS, "Olay kaydı verisi silinmiş. ÖKC Çözüm Merkezini arayınız.\n 0800 400 1 122"},
    {KV_ERROR_TIME_RESET, "Zaman bilgisi sıfırlanmış."},
    {KV_ERROR_TAKE_ZREPORT_WITH_PREVIOUS_EJ, "Önceki Ekü ile Z raporu alınız."},
    {KV_ERROR_INVALID_IN_SERVICE_MODE, "Servis modunda bu işleme izin verilmez."},
    {KV_ERROR_DAILY_ZREPORT_LIMIT, "Günlük Z raporu yazdırma limiti aşıldı. Bugün tekrar Z raporu alınmasına izin verilmez."},
    {KV_ERROR_DAILY_ZREPORT_LIMIT_WARNING, "Zorunlu haller dışında günde birden fazla Z raporu almayınız. Bu işleme belli bir adetten sonra izin verilmeyecektir"},
    {KV_ERROR_OFFLINE_TIME_LIMIT, "Cihazın bağlantısız çalışma süresi aşılmıştır. Ağ bağlantısı kurulmadan bu işleme izin verilmez."},
    {KV_ERROR_ZREPORT_WITH_DAILY_MEMORY, "Günlük hafıza veri problemi. Veri mali hafızadan kurtarılarak otomatik Z raporu alınmıştır."},
    {KV_ERROR_ZREPORT_REQUIRED, "Bu işlem için önce Z raporu alınmalıdır."},
    {KV_ERROR_CASHIER_LOGIN_REQUIRED, "Bu işlem için önce kasiyer girişi yapılmalıdır."},
    {KV_ERROR_ADMIN_LOGIN_REQUIRED, "Bu işlem için önce yönetici şifre girişi yapılmalıdır."},
    {KV_ERROR_SERVICE_LOGIN_REQUIRED, "Bu işlem için önce yetkili müdahale şifre girişi yapılmalıdır."},
    {KV_ERROR_SERVICE_NOT_READY, "Harici Entegrasyon Servisi hazır değil"},
    {KV_ERROR_BUSY, "ÖKC meşgul"},
    {KV_ERROR_TERMINAL_NOT_FOUND, "Terminal No bulunamadı"},
    {KV_ERROR_MEMORY, "Bellek tahsisis hatası"},
    {KV_ERROR_JSON_PARSE, "JSON parse hatası"},
    {KV_ERROR_TERMINAL_NO_NULL, "Terminal No NULL olamaz"},
    {KV_ERROR_TERMINAL_NO_LENGTH, "Terminal No uzunluk hatası"},
    {KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No formatı hatalı"},
    {KV_ERROR_SERIAL_INTERFACE_NAME, "Seri port arayüz ismi NULL olamaz"},
    {KV_ERROR_SERIAL_INTERFACE_ALREADY_ADDED, "Seri port zaten eklenmiş"},
    {KV_ERROR_TERMINAL_NO_ALREADY_ADDED, "Terminal seri numarası zaten eklenmiş"},
    {KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH, "Ürün açıklaması izin verilen uzunlukta değil"},
    {KV_ERROR_PRODUCT_ITEM_INVALID_SECTION, "Ürün kısım bilgisi geçersiz"},
    {KV_ERROR_MULTIPLE_SECTION_FOR_TAX, "İlgili KDV için birden fazla Kısım tanımlanmış"},
    {KV_ERROR_SECTION_VAT_CACHE, "Kdv-Kısım tablo bilgisinin güncellenmesi gerekli"},
    {KV_ERROR_SECTION_NOT_EXIST_FOR_TAX, "İlgili KDV için Kısım tanımı yok"},
    {KV_ERROR_SECTION_VAT_CACHE_DISABLED, "Kısım-KDV tablo önbellek mekanizması devre dışı"},
    {KV_ERROR_TAXID_LENGTH, "Vergi numarası uzunluk hatası"},
    {KV_ERROR_INVOICE_SERIAL_LENGTH, "Fatura seri numarası uzunluk hatası"},
    {KV_ERROR_DEVICE_NOT_PAIRED, "ÖKC eşlenmemiş"},
    {KV_ERROR_INVALID_RECEIPT_ID, "Geçersiz fatura numarası"},
    {KV_ERROR_INVALID_CURRENCY_ID, "Geçersiz döviz kodu"},
    {KV_ERROR_SET_CASHIER_PASSWORD_LENGTH, "Kasiyer parolası uzunluk hatası"},
    {KV_EJ_REPORT_END, "Ekü tarih aralığı sorgusunda son satıra gelindi."},
    {KV_INVALID_SALE_RECEIPT_NO_OR_ZNO, "Geçersiz satış fiş veya z numarası"},
    {KV_PAYMENT_IN_PROGRESS, "Ödeme sürecine başlanıldı"},
    {KV_ERROR_BARCODE_LENGTH, "Barkod uzunluk hatası\nMaksimum uzunluk 16 karakter"},
    {KV_ERROR_INFO_LINE_LENGTH, "Bilgi satırı uzunluk hatası\nMaksimum uzunluk 128 karakter"},
    {KV_ERROR_TCKN_LENGTH, "TCKN uzunluk hatası"},
    {KV_ERROR_HEADER_LINE_LENGTH, "Başlık bilgisi uzunluk hatası\nMaksimum uzunluk 32 karakter"},
    {KV_ERROR_HEADER_LINE_NO, "Başlık alanı 8 satırı geçemez"},
    {KV_ERROR_LCD_TITLE_LENGTH, "Bilgi ekranı başlık kısmı 16 karakteri geçemez"},
    {KV_ERROR_LCD_TEXT_LENGTH, "Bilgi ekranı mesajı 32 karakteri geçemez"},
    {KV_ERROR_CUSTOMER_LCD_TEXT_LENGTH, "Müşteri bilgi ekranı mesajı 8 karakteri geçemez"},
    {KV_ERROR_SEND_FAILED, "Paket gönderilemedi, tekrar deneyiniz"},
    {KV_ERROR_CARD_PAYMENT_NOT_SUPPORTED, "Kredi kartı ödemesi bu fonksiyon tarafından desteklenmemektedir"},
};

}  // namespace
}  // namespace kv::easy

extern "C" {

// The result is never null and points into static storage, so the caller must not free or change
// it. No lock and no terminal is needed. For example, KV_strerror(KV_SUCCESS) returns "OK", and a
// code missing from the table returns kUndefinedText.
KV_EXPORT const char* KV_strerror(int code)
{
    // A linear scan that returns at the first match.
    for (const auto& entry : kv::easy::kErrorTexts) {
        if (entry.code == code)
            return entry.text;
    }
    // Reached only when no entry matched the code.
    return kv::easy::kUndefinedText;
}

// Returns a pointer into the calling thread's own copy of the terminal's last message. A later
// call by the same thread for the same terminal overwrites that array in place. Calls by other
// threads never touch it. The answer is NULL when the terminal is unknown or the thread's table is
// missing.
KV_EXPORT const char* KV_get_last_error(const char* terminal)
{
    using kv::easy::LastErrorCopies;
    // A copy that finds no memory is no text: NULL, as for no terminal.
    return kv::GuardExport<const char*>(nullptr, nullptr, [&]() -> const char* {
        // The thread's table is fetched before the context mutex is taken, so creating it never
        // happens while the lock is held.
        LastErrorCopies* const copies = kv::easy::ThisThreadsCopies();
        if (copies == nullptr)
            return nullptr;
        // The lock is held through the copy below, so a reply that rewrites last_message cannot
        // change it halfway through.
        kv::easy::easy_context& context = kv::easy::Context();
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        // FindDevice gives null for a terminal that is not in the context, and the export then
        // answers NULL.
        const kv::easy::device_entry* entry = context.FindDevice(kv::easy::TerminalKey(terminal));
        if (entry == nullptr)
            return nullptr;
        // The key is the entry's stored terminal name, not the caller's string. The std::less<>
        // comparator lets a string_view search without building a std::string.
        auto found = copies->find(std::string_view(entry->terminal));
        // The first request for a terminal on this thread adds a zeroed array; later requests
        // reuse that same array.
        if (found == copies->end())
            found = copies->emplace(entry->terminal, std::array<char, kv::easy::kLastMessageSize>{}).first;
        // The whole kLastMessageSize bytes are copied, not just up to a terminator, so the copy
        // matches the entry's buffer as it was while the lock was held.
        std::memcpy(found->second.data(), entry->last_message, found->second.size());
        // std::map nodes do not move when other terminals are added later, so pointers already
        // handed out for other terminals stay valid.
        return found->second.data();
    });
}

}  // extern "C"
