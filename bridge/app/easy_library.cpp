// The device library behind the bridge: each of the twelve calls goes to its
// export of libKvExternalEasy, which the program is linked against at load time.
#include <algorithm>
#include <cstring>

#include "KvExternalEasy.h"
#include "fiscal_library_factory.h"

namespace vrkapp {
namespace {

class EasyLibrary final : public vrk::FiscalLibrary {
public:
    int config_add_device(const char* terminal) override { return KV_config_add_device(terminal); }
    int config_add_serial_interface(const char* port) override { return KV_config_add_serial_interface(port); }
    int start_service() override { return KV_start_service(); }
    int is_device_paired(const char* terminal) override { return KV_is_device_paired(terminal); }
    int login_cashier(const char* terminal, int cashierId, const char* password) override
    {
        return KV_login_cashier(terminal, cashierId, password);
    }
    int begin_sale_receipt(const char* terminal) override { return KV_begin_sale_receipt(terminal); }
    int print_receipt_void(const char* terminal) override { return KV_print_receipt_void(terminal); }
    int print_receipt_product_item(const char* terminal, const char* descr, int plu, double qty, int section,
                                   double price) override
    {
        return KV_print_receipt_product_item(terminal, descr, plu, qty, section, price);
    }
    int receipt_adjustment_by_section(const char* terminal, const char* descr, int mode, int type, double amount,
                                      int index, int receiptId) override
    {
        return KV_receipt_adjustment_by_section(terminal, descr, mode, type, amount, index, receiptId);
    }
    int payment_item(const char* terminal, const char* descr, int paymentType, double amount, int index,
                     int receiptId) override
    {
        return KV_payment_item(terminal, descr, paymentType, amount, index, receiptId);
    }
    int query_receipt_status(const char* terminal, int receiptId, vrk::ReceiptStatus* status) override
    {
        if (status == nullptr)
            return KV_query_receipt_status(terminal, receiptId, nullptr);
        // The library leaves the record as it was when no answer came, and the
        // card check relies on the state it prepared: the record goes in filled.
        TReceiptStatus record{};
        record.status_code = status->status_code;
        const std::size_t kept = std::min(status->descr.size(), sizeof record.descr - 1);
        std::memcpy(record.descr, status->descr.data(), kept);
        const int result = KV_query_receipt_status(terminal, receiptId, &record);
        status->status_code = record.status_code;
        status->descr.assign(record.descr, strnlen(record.descr, sizeof record.descr));
        return result;
    }
    const char* strerror(int code) override { return KV_strerror(code); }
};

}  // namespace

std::unique_ptr<vrk::FiscalLibrary> CreateFiscalLibrary()
{
    return std::make_unique<EasyLibrary>();
}

}  // namespace vrkapp
