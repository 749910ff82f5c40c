// What the easy API defines but nothing in the library calls
// (unreferenced.h): each against the live function it stands beside, or its
// fixed result. The retried registration and the journal-line readers run
// against a fake service in service_test.cpp and journal_test.cpp.
#include "unreferenced.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "call_cases.h"
#include "easy_context.h"

namespace {

// The converter's output; "count differs" when its result is not the output's length.
std::string Iso885915(const std::string& in)
{
    char out[16];
    std::memset(out, 0x5A, sizeof out);
    const int written = kv::easy::utf8_to_iso8859_15(out, in.data(), in.size());
    return written == static_cast<int>(std::strlen(out)) ? std::string(out) : "count differs";
}

void OnPayment(int) {}

const kvtest::CallCase<std::string, const char*> kConverterCases[] = {
    {"CaronIsItsByte", [] { return Iso885915("\xC5\xA0" "A"); }, "\xA6" "A"},
    {"EuroSignIsItsByte", [] { return Iso885915("\xE2\x82\xAC"); }, "\xA4"},
    {"BelowTwoHundredFiftySixIsItself", [] { return Iso885915("\xC3\xA9"); }, "\xE9"},
    {"DottedCapitalIHasNoByte", [] { return Iso885915("\xC4\xB0"); }, ""},
    {"CutOffByTheEnd", [] { return Iso885915("\xE2\x82"); }, ""},
    {"StrayBytesAreSkipped", [] { return Iso885915("\x80" "A\xFE\xFF" "B"); }, "AB"},
    {"BrokenSequenceIsSkippedWhole", [] { return Iso885915("\xC3" "A" "B"); }, "B"},
    {"FiveBytesWithoutAByte", [] { return Iso885915("\xF8\x88\x80\x80\x80" "C"); }, "C"},
};

class UnreferencedConverter : public kvtest::CallCases<std::string, const char*> {};
KV_CALL_CASES(Easy, UnreferencedConverter, kConverterCases);

// Fixed results, and 1 where a facility must give what the live function
// beside it gives.
const kvtest::CallCase<int> kUnreferencedCases[] = {
    {"ExternalApiVersionIsTheInterfaces",
     [] {
         const char* version = nullptr;
         return int{kv::easy::get_external_api_version(&version) == 0 &&
                    std::strcmp(version, KV_External_getAPIversion()) == 0};
     },
     1},
    {"ExternalApiVersionWithoutPointer", [] { return kv::easy::get_external_api_version(nullptr); }, -1},
    {"LigatureHasItsByte", [] { return kv::easy::unicode_to_iso8859_15(0x0152); }, 0xBC},
    {"DottedCapitalIHasNone", [] { return kv::easy::unicode_to_iso8859_15(0x0130); }, 256},
    {"PaymentCallbacksCleared",
     [] {
         kv::easy::device_entry entry;
         entry.on_payment = OnPayment;
         kv::easy::clear_payment_callbacks(entry);
         return int{entry.on_payment == nullptr && entry.on_payment_detailed == nullptr &&
                    entry.on_cs_payment_detailed == nullptr};
     },
     1},
    {"JournalLineWithoutPointer", [] { return kv::easy::_KV_get_EJ_line("QR0000000001", 1, 1, nullptr); }, -1},
};

class Unreferenced : public kvtest::CallCases<int> {};
KV_CALL_CASES(Easy, Unreferenced, kUnreferencedCases);

}  // namespace
