// DEVELOPMENT STAND-IN behind the library factory, for builds that do not link
// the device library yet: it reaches no register. Every register command is
// refused as "not paired", so the program runs, shows its window and never
// files a receipt. The build that links libKvExternalEasy replaces this file.
#include <cstdio>

#include "fiscal_library_factory.h"

namespace vrkapp {
namespace {

constexpr int kNotPaired = -1060;

class DevelopmentStandIn final : public vrk::FiscalLibrary {
public:
    int config_add_device(const char*) override { return 0; }
    int config_add_serial_interface(const char*) override { return 0; }
    int start_service() override { return 0; }
    int is_device_paired(const char*) override { return 0; }
    int login_cashier(const char*, int, const char*) override { return kNotPaired; }
    int begin_sale_receipt(const char*) override { return kNotPaired; }
    int print_receipt_void(const char*) override { return kNotPaired; }
    int print_receipt_product_item(const char*, const char*, int, double, int, double) override { return kNotPaired; }
    int receipt_adjustment_by_section(const char*, const char*, int, int, double, int, int) override
    {
        return kNotPaired;
    }
    int payment_item(const char*, const char*, int, double, int, int) override { return kNotPaired; }
    int query_receipt_status(const char*, int, vrk::ReceiptStatus*) override { return kNotPaired; }
    const char* strerror(int code) override
    {
        return code == 0 ? "OK" : code == kNotPaired ? "ÖKC eşlenmemiş" : "Tanımsız Hata";
    }
};

}  // namespace

std::unique_ptr<vrk::FiscalLibrary> CreateFiscalLibrary()
{
    std::fputs("VrkLura: development build without libKvExternalEasy; no register can be reached.\n", stderr);
    return std::make_unique<DevelopmentStandIn>();
}

}  // namespace vrkapp
