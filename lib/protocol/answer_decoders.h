// Turns the decrypted payload of a register's answer into the JSON members of
// the daemon's reply. ParseResponse opens the reply object, calls
// DecodeAnswerPayload, then appends "terminal Seri no", "status" and
// "response" and closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "payload_layout.h"

namespace kv {

// Where the decoders' trace lines and dumps go; the decoders themselves print nothing.
class DecodeTracer {
public:
    virtual ~DecodeTracer() = default;
    // A trace line's text after the "DEBUG: file:line:function(): " prefix,
    // with or without its own line break, as it is to be printed.
    virtual void Line(std::string_view text) = 0;
    virtual void Dump(const char* title, std::span<const uint8_t> bytes) = 0;
    // Plain text for standard output.
    virtual void Print(std::string_view /*text*/) {}
};

// Decrypts the value of one secondary item with the terminal's session keys
// (under the crypto lock); false when it cannot be decrypted.
using SecondaryDecrypt = std::function<bool(std::span<const uint8_t> ciphertext, std::vector<uint8_t>& plaintext)>;

// What the payment and sale-receipt-details decoders read beyond the main plaintext.
struct AnswerContext {
    // The answer's bytes in which secondary items may stand: its first LEN
    // bytes, and never more than arrived. Nothing outside is read.
    std::span<const uint8_t> message;
    // Offset in `message` just past the value of the main data item. The
    // payment detail must stand right there; the receipt payments and block
    // items are searched from there on, never inside or before the main item.
    std::size_t mainItemEnd = 0;
    SecondaryDecrypt decrypt;  // empty: every secondary item counts as undecryptable
    DecodeTracer* tracer = nullptr;
};

struct DecodeResult {
    bool decoded = false;          // false: no decoder for this tag or query kind; nothing was written
    bool secondaryFailed = false;  // a secondary item could not be decrypted: "response" becomes the crypto text
};

// Writes the members of the answer with `dataTag` (DFE1xx) and `plaintext`
// into the object the caller opened on `out`. Reads at most the plaintext
// (bytes beyond it read as zero) and the context's message; lists at most
// the room of each repeated group (30 items, 8 payments, 8 sections, 8 VAT
// rates) while the counts stay as the register sent them.
DecodeResult DecodeAnswerPayload(uint32_t dataTag, std::span<const uint8_t> plaintext, const AnswerContext& context,
                                 JsonWriter& out);

// The sale receipt details as the compact JSON object of their members,
// exactly as they lead the reply, from the plaintexts of the main item, the
// payments and the block items (empty: missing). Bytes a payload lacks read as zero.
std::string SaleReceiptDetailsToJson(std::span<const uint8_t> plaintext, std::span<const uint8_t> payments,
                                     std::span<const uint8_t> block);
// Writes the members of the payment result into the object the caller opened
// on `out`: the main members, then the detail's when `detail` holds the
// detail item's plaintext.
void WritePaymentResult(std::span<const uint8_t> main, const std::optional<std::span<const uint8_t>>& detail,
                        JsonWriter& out);

// The value of a BER-length item whose length starts at `lengthAt` (0x81: one
// length byte follows; 0x82: two, big-endian; any other byte is the length).
// Empty with ok == false when the length or the value runs past `bytes`.
struct ItemValue {
    bool ok = false;
    std::span<const uint8_t> value;
    std::size_t end = 0;  // offset just past the value
};
ItemValue ReadBerValue(std::span<const uint8_t> bytes, std::size_t lengthAt);

// Where the first item whose tag starts with the `tagBytes` bytes of `tag`
// stands in bytes[from ..): the offset of its first tag byte, or npos. The
// bytes are searched as they stand, except that the values of the binary
// items (tags DF E1 xx and DF EF xx, with a length that fits) are stepped
// over whole: a ciphertext or an HMAC may hold any tag's bytes by chance.
std::size_t FindItem(std::span<const uint8_t> bytes, std::size_t from, uint32_t tag, int tagBytes = 3);

}  // namespace kv
