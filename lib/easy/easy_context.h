// The easy API's process-wide state: the configured terminals, ports and
// terminal checksums, the waits of the commands, the service flags, what the
// exports hand out by pointer and the one lock of the API. Created when the
// library is loaded.
//
// Lock order, outermost first:
//   easy_context::mutex (recursive; the tables, their entries and the whole
//     send-and-wait of every register command; a command-runner export holds
//     it from its paired check to the reading of its reply),
//   then the JSON command interface's request lock and the daemon's locks.
// Application callbacks are never called with a lock of the library held. The
// mutex and the request lock go to their waiters in arrival order
// (FairMutex), so a command waits only for those asked for before it.
//
// What the exports hand out by pointer lives in one handed_out, as long as
// the context: a caller reads it bare once the export has returned, and the
// export's next call writes it again. Its lock rule:
//   the device lists, the model, the register's version, the currency table
//     and the journal line are written under easy_context::mutex;
//   the versions of the library's layers are set when the context is made
//     and never written again;
//   the bank iterator and copy and the card payments' answer records are
//     filled under handed_out::lock, taken with no other lock held and with
//     none taken under it, so that the bank exports never wait for a
//     register command; an answer record is lent to one callback at a time
//     (LentRecord): the next answer of its kind waits, without the lock,
//     until that callback has returned;
//   the copies of KV_get_last_error are not in it: each thread has its own,
//     one per terminal, under no lock (a per-thread slot in error_texts.cpp),
//     as a table of them here would grow with every short-lived thread that
//     asks.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "KvExternalEasy.h"
#include "easy_environment.h"
#include "fair_mutex.h"
#include "lent_record.h"

namespace kv::easy {

constexpr std::size_t kTerminalNoLength = 12;
constexpr std::size_t kLastMessageSize = 256;
constexpr int32_t kCommandTimeoutSeconds = 10;
constexpr int32_t kPaymentTimeoutSeconds = 120;
constexpr std::size_t kVersionSize = 32;  // of a version text, without its zero
constexpr int kTableRoom = 8;             // entries of a section, VAT or currency table

// The sale functions' copy of the register's section and VAT tables.
struct section_vat_cache {
    int32_t z_no = 0;
    int32_t valid = 0;
    int32_t section_vat[8] = {};  // VAT id of sections 1-8
    int32_t vat_rate[8] = {};     // rate x 100 of VAT ids 1-8
};

// One configured terminal. Everything a terminal owns (its callbacks, its
// receipt state) lives here, so it goes when the terminal is removed.
struct device_entry {
    char terminal[kTerminalNoLength + 1] = {};
    char last_message[kLastMessageSize] = {};  // "response" of the last failed reply
    int32_t receipt_id = 0;                    // of the sale begun last
    section_vat_cache cache;
    payment_callback on_payment = nullptr;
    payment_detailed_callback on_payment_detailed = nullptr;
    cs_payment_detailed_callback on_cs_payment_detailed = nullptr;
    device_status_changed_callback on_status_changed = nullptr;
    std::map<int32_t, std::vector<TReceiptItem>> baskets;  // by receipt id, items in the order added
};

// Terminal checksum (the high half of its event words) to terminal number.
struct crc_entry {
    int32_t checksum = 0;
    char terminal[kTerminalNoLength + 1] = {};
};

// What the exports hand out by pointer, under the lock rule above.
struct handed_out {
    handed_out();  // fills externalVersion

    device_list list{};                               // KV_get_device_list
    device_list csList{};                             // __CS_KV_get_device_list copies it out
    char model[16] = {};                              // KV_get_okc_model
    char registerVersion[kVersionSize + 1] = {};      // KV_get_okc_software_version
    char externalVersion[kVersionSize + 1] = {};      // KV_get_libAppExternal_version
    char easyVersion[kVersionSize + 1] = "1.0.0.10";  // KV_get_libAppExternalEasy_version
    TCurrencyTable currencies[kTableRoom] = {};       // KV_get_all_currency_tables
    char journalLine[256] = {};                       // _KV_get_EJ_line

    std::mutex lock;                                      // of the four records below
    bank_iterator banks{};                                // KV_get_bank_list
    cs_bank_list bankCopy{};                              // CS_KV_get_bank_list
    LentRecord<payment_result> paymentAnswer{lock};       // the detailed card payments' callbacks
    LentRecord<cs_payment_result> csPaymentAnswer{lock};  // and their CS_ variant's
};

struct easy_context {
    explicit easy_context(std::shared_ptr<EasyEnvironment> env) : environment(std::move(env)) {}

    std::shared_ptr<EasyEnvironment> environment;

    FairMutex mutex;
    // Tables in the order of addition; every walk goes in that order.
    std::vector<std::unique_ptr<device_entry>> devices;
    std::vector<std::string> ports;
    std::vector<crc_entry> checksums;

    int32_t commandTimeout = kCommandTimeoutSeconds;
    // Not under mutex: a payment holds the mutex for as long as it waits.
    std::atomic<int32_t> paymentTimeout{kPaymentTimeoutSeconds};
    std::atomic<int32_t> started{0};                  // set once by KV_start_service
    std::atomic<int32_t> cacheDisabled{0};
    std::string registration;  // the text the last start registered

    handed_out handedOut;

    // Under mutex.
    device_entry* FindDevice(std::string_view terminal);
    // The entry added last with this checksum, or null.
    const crc_entry* FindChecksum(int32_t checksum) const;
    void AddChecksum(const char* terminal);
    // Removes the terminal's entry with its checksum entries.
    void RemoveDevice(std::string_view terminal);
    bool HasPort(std::string_view port) const;
};

// The process-wide context (created at load, see easy_layer_init).
easy_context& Context();

// Puts another context in place of the process-wide one and returns the one
// it replaced (tests; nothing may run in the library meanwhile).
easy_context* ReplaceContext(easy_context* context);

// The terminal number as the tables key it: the text up to its terminator,
// never read beyond 13 bytes.
std::string_view TerminalKey(const char* terminal);

// The bytes of text that fit into room without cutting a UTF-8 character in
// two: all of them when they fit, else at most room, ending before a
// character that would not fit whole (bytes that are no UTF-8 are cut where
// the room ends).
std::size_t WholeCharacterPrefix(std::string_view text, std::size_t room);

// Copies text into a fixed-size field: at most size - 1 bytes (whole
// characters) and a zero, the rest zeroed.
void CopyTerminated(char* field, std::size_t size, std::string_view text);
// Copies a text into a fixed-width field of a command record: at most size
// bytes of whole characters (no terminator when it fills the field), the rest
// zeroed; the text is never read past its terminator. A null text leaves the
// field empty.
void CopyFixed(char* field, std::size_t size, const char* text);

}  // namespace kv::easy

extern "C" {
// Run by the runtime when the library is loaded and when it is unloaded or the
// process ends.
void easy_layer_init(void);
void easy_layer_cleanup(void);
}
