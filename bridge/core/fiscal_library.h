// The twelve exports of the device library that the bridge calls, as one
// interface: the program binds the real library behind it, the tests a fake.
// Texts are zero-terminated UTF-8; an empty text goes as a null pointer.
#pragma once

#include <cstdint>
#include <string>

namespace vrk {

// A receipt's state as the register reports it: 5 is "payment completed";
// -1 when no state could be read.
struct ReceiptStatus {
    int32_t status_code = -1;
    std::string descr;
};

class FiscalLibrary {
public:
    virtual ~FiscalLibrary() = default;

    virtual int config_add_device(const char* terminal) = 0;
    virtual int config_add_serial_interface(const char* port) = 0;
    virtual int start_service() = 0;
    // Exactly 1 when the terminal is paired.
    virtual int is_device_paired(const char* terminal) = 0;
    virtual int login_cashier(const char* terminal, int cashierId, const char* password) = 0;
    // The receipt id (positive), or a failure code.
    virtual int begin_sale_receipt(const char* terminal) = 0;
    virtual int print_receipt_void(const char* terminal) = 0;
    virtual int print_receipt_product_item(const char* terminal, const char* descr, int plu, double qty, int section,
                                           double price) = 0;
    virtual int receipt_adjustment_by_section(const char* terminal, const char* descr, int mode, int type,
                                              double amount, int index, int receiptId) = 0;
    // 0 paid; below 0 failed; above 0 a card payment still under way.
    virtual int payment_item(const char* terminal, const char* descr, int paymentType, double amount, int index,
                             int receiptId) = 0;
    // 0 with status filled; the record is left as it was on a failure.
    virtual int query_receipt_status(const char* terminal, int receiptId, ReceiptStatus* status) = 0;
    // The library's text of a result code; never null from the library.
    virtual const char* strerror(int code) = 0;
};

// An empty text goes to the library as a null pointer.
inline const char* TextArgument(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace vrk
