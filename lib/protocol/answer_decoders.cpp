// Answer payloads into reply members: plain layouts, lists, the payment result and receipt details.
#include "answer_decoders.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "answer_layouts.h"

namespace kv {
namespace {

constexpr uint8_t kPaymentDetailBytes[] = {0xDF, 0xE1, 0x04};

class Trace {
public:
    explicit Trace(DecodeTracer* tracer) : tracer_(tracer) {}

    void Line(std::string_view text) const
    {
        if (tracer_)
            tracer_->Line(text);
    }
    void Line(const char* format, long value) const
    {
        if (!tracer_)
            return;
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        tracer_->Line(text);
    }
    void Dump(const char* title, std::span<const uint8_t> bytes) const
    {
        if (tracer_)
            tracer_->Dump(title, bytes);
    }
    void DumpByte(const char* title, uint8_t byte) const { Dump(title, {&byte, 1}); }

private:
    DecodeTracer* tracer_;
};

// Entry k of a repeated group: its bytes when the payload holds all of them,
// else none, so that it reads as zeros.
std::span<const uint8_t> Slot(std::span<const uint8_t> payload, std::size_t first, std::size_t size, std::size_t k)
{
    // Entry k starts at first + k * size. With first 10, size 4 and k 2 it starts at 18 and needs
    // a payload of at least 22 bytes; a shorter payload gives an empty span.
    const std::size_t at = first + k * size;
    return at + size <= payload.size() ? payload.subspan(at, size) : std::span<const uint8_t>{};
}

// Where the length of a secondary item begins: after its tag, the first one
// at or after `from`; npos when there is none.
std::size_t FindSecondaryItem(std::span<const uint8_t> message, std::size_t from, uint32_t tag)
{
    const std::size_t at = FindItem(message, from, tag);
    // Adds the three tag bytes, so the result points at the item's BER length byte, ready for
    // ReadBerValue.
    return at == std::string_view::npos ? at : at + 3;
}

// Number of whole entries of `size` bytes after `first` bytes.
std::size_t EntriesIn(std::span<const uint8_t> payload, std::size_t first, std::size_t size)
{
    // Trailing bytes that make no whole entry are dropped: a payload of 25 bytes with first 5 and
    // size 6 holds 3 entries, and the last 2 bytes are ignored.
    return payload.size() > first ? (payload.size() - first) / size : 0;
}

// Writes exactly `count` objects whatever the payload holds; callers cap `count` at the layout's
// room, and entries beyond the payload are decoded from Slot's empty span.
void WriteEntries(const PayloadLayout& entry, std::span<const uint8_t> payload, std::size_t first,
                  std::size_t count, JsonWriter& out)
{
    out.StartArray();
    for (std::size_t k = 0; k < count; ++k) {
        out.StartObject();
        DecodeLayout(entry, Slot(payload, first, entry.size, k), out);
        out.EndObject();
    }
    out.EndArray();
}

int32_t Bcd1At(std::span<const uint8_t> payload, std::size_t offset)
{
    return ReadBcdField(payload, offset, 1);
}

// Decrypts a secondary item's value; an item that overruns the message or
// does not decrypt leaves `plain` empty and marks the failure.
bool DecryptSecondary(const AnswerContext& context, const ItemValue& item, std::vector<uint8_t>& plain,
                      DecodeResult& result)
{
    // A missing decrypt function or an item whose length did not parse counts as a failure just
    // like a refused decryption.
    plain.clear();
    if (item.ok && context.decrypt && context.decrypt(item.value, plain))
        return true;
    // Cleared again because the decryptor may have written part of its output before failing;
    // callers rely on an empty `plain` meaning no data.
    plain.clear();
    result.secondaryFailed = true;
    return false;
}

void DecodePaymentResult(std::span<const uint8_t> plaintext, const AnswerContext& context, JsonWriter& out,
                         DecodeResult& result)
{
    const Trace trace(context.tracer);
    const std::span<const uint8_t> message = context.message;
    // Clamping keeps the subspan start inside the message. `next` holds the three bytes after the
    // main item, or fewer at the message end, and then the comparison below fails on length.
    const std::size_t end = std::min(context.mainItemEnd, message.size());
    const std::span<const uint8_t> next = message.subspan(end, std::min<std::size_t>(3, message.size() - end));
    trace.Dump(" TAG : \n", next);

    std::vector<uint8_t> detail;
    bool haveDetail = false;
    // The detail's BER length begins right after these three tag bytes, at end + 3.
    if (std::ranges::equal(next, kPaymentDetailBytes))
        haveDetail = DecryptSecondary(context, ReadBerValue(message, end + 3), detail, result);
    else {
        trace.DumpByte("payment item details ", 0);
        trace.Line("No detail tag");
    }
    // Without a decrypted detail only the main payment fields are written.
    WritePaymentResult(plaintext, haveDetail ? std::optional<std::span<const uint8_t>>(detail) : std::nullopt, out);
}

// The item count a receipt-details block lists, from the header's total and
// the block numbers; negative when the block lies past the total.
int32_t ReceiptItemsOfBlock(int32_t total, int32_t blockCount, int32_t currentBlock)
{
    // With 75 items in 3 blocks, block 1 gives min(75, 30) = 30 and block 3 gives min(75 - 60, 30)
    // = 15. Block 2 of a 20-item total gives -10. A blockCount of 0 means the answer is not split
    // into blocks, so the whole total is listed.
    const int32_t room = 30;
    if (blockCount == 0)
        return total;
    if (currentBlock == 0)
        return 0;
    return std::min(total - room * (currentBlock - 1), room);
}

// Writing step of the sale receipt details, from the main plaintext and the
// plaintexts of the payments and block items (empty when missing or undecryptable).
void WriteReceiptDetails(std::span<const uint8_t> plaintext, std::span<const uint8_t> payments,
                         std::span<const uint8_t> block, JsonWriter& out)
{
    const AnswerLayout& row = *FindAnswerLayout(kReceiptDetailsTag);
    const std::size_t head = row.main.size;
    DecodeLayout(row.main, plaintext, out);
    // The item total is the one-byte BCD field that ends the main header.
    const int32_t total = Bcd1At(plaintext, head - 1);
    const int32_t blockCount = Bcd1At(block, 0);
    const int32_t currentBlock = Bcd1At(block, 1);
    // Without block information blockCount is written as 1 and currentBlock is left out.
    out.Key("blockCount");
    if (blockCount != 0) {
        out.Int(blockCount);
        out.Key("currentBlock");
        out.Int(currentBlock);
    } else {
        out.Int(1);
    }
    // A negative count is still reported as itemCount, but the clamp below then writes an empty
    // "Items" array.
    const int32_t items = ReceiptItemsOfBlock(total, blockCount, currentBlock);
    out.Key("itemCount");
    out.Int(items);
    if (items != 0) {
        out.Key("Items");
        WriteEntries(row.entry, plaintext, head, std::clamp<int32_t>(items, 0, row.room), out);
    }
    // The payments plaintext starts with a one-byte BCD count, and its entries begin at offset 1.
    const int32_t paymentCount = Bcd1At(payments, 0);
    out.Key("paymentItemCount");
    out.Int(paymentCount);
    if (paymentCount != 0) {
        out.Key("paymentDetail");
        WriteEntries(ReceiptPaymentLayout(), payments, 1, std::min<int32_t>(paymentCount, kReceiptPaymentRoom), out);
    }
}

void DecodeReceiptDetails(const AnswerLayout& row, std::span<const uint8_t> plaintext, const AnswerContext& context,
                          JsonWriter& out, DecodeResult& result)
{
    const Trace trace(context.tracer);
    const std::span<const uint8_t> message = context.message;
    trace.Line("until %ld\n", static_cast<long>(EntriesIn(plaintext, row.main.size, row.entry.size)));

    std::vector<uint8_t> payments;
    // Both secondary items are searched from the end of the main item independently, so their
    // order in the message does not matter. A missing item leaves its vector empty and its count
    // reads as zero.
    const std::size_t paymentsAt = FindSecondaryItem(message, context.mainItemEnd, kReceiptPaymentsTag);
    if (paymentsAt == std::string_view::npos)
        trace.DumpByte("payment item count array ", 0);
    else
        DecryptSecondary(context, ReadBerValue(message, paymentsAt), payments, result);

    std::vector<uint8_t> block;
    const std::size_t blockAt = FindSecondaryItem(message, context.mainItemEnd, kReceiptBlockTag);
    if (blockAt == std::string_view::npos) {
        trace.Line("block does not exist\n");
        trace.DumpByte("block info ", 0);
    } else {
        trace.Line("block exist\n");
        const ItemValue item = ReadBerValue(message, blockAt);
        trace.Line("block size %ld", static_cast<long>(item.value.size()));
        trace.Dump("block alanı", item.value);
        DecryptSecondary(context, item, block, result);
    }

    WriteReceiptDetails(plaintext, payments, block, out);
    // The traced text is built by the same WriteReceiptDetails, so it matches what was written to
    // `out`.
    if (context.tracer)
        context.tracer->Print("\n\n\nDETAILS : \n" + SaleReceiptDetailsToJson(plaintext, payments, block) + "\n");
}

void DecodeList(const AnswerLayout& row, std::span<const uint8_t> plaintext, JsonWriter& out)
{
    DecodeLayout(row.main, plaintext, out);  // the count
    // The count is the BCD value of the first plaintext byte; zero writes no list key at all.
    const int32_t count = Bcd1At(plaintext, 0);
    if (count == 0)
        return;
    // "sectionCount" lists "Sections", "vatCount" lists "Vats".
    out.Key(row.dataTag == 0xDFE158 ? "Sections" : "Vats");
    WriteEntries(row.entry, plaintext, row.main.size, std::min<int32_t>(count, row.room), out);
}

}  // namespace

// Reads a BER length at lengthAt and returns the value span and the offset just past it; any
// truncation returns the default, not-ok value. The byte 0x81 takes the length from one following
// byte. The byte 0x82 takes it from two big-endian bytes, so 82 01 2C gives 300. Any other byte is
// taken as the length itself.
ItemValue ReadBerValue(std::span<const uint8_t> bytes, std::size_t lengthAt)
{
    if (lengthAt >= bytes.size())
        return {};
    std::size_t length = bytes[lengthAt];
    std::size_t valueAt = lengthAt + 1;
    if (length == 0x81 || length == 0x82) {
        const std::size_t extra = length - 0x80;
        // valueAt is at most bytes.size() here because lengthAt < bytes.size(), so these
        // subtractions cannot wrap.
        if (bytes.size() - valueAt < extra)
            return {};
        length = extra == 1 ? bytes[valueAt] : std::size_t{bytes[valueAt]} << 8 | bytes[valueAt + 1];
        valueAt += extra;
    }
    if (bytes.size() - valueAt < length)
        return {};
    return {true, bytes.subspan(valueAt, length), valueAt + length};
}

std::size_t FindItem(std::span<const uint8_t> bytes, std::size_t from, uint32_t tag, int tagBytes)
{
    if (tagBytes < 1 || tagBytes > 3)
        return std::string_view::npos;
    uint8_t pattern[3];
    // Builds the tag big-endian from its low tagBytes bytes: 0xDFE158 with 3 bytes gives DF E1 58.
    for (int k = 0; k < tagBytes; ++k)
        pattern[k] = static_cast<uint8_t>(tag >> (8 * (tagBytes - 1 - k)));
    const auto n = static_cast<std::size_t>(tagBytes);
    for (std::size_t i = from; i < bytes.size() && bytes.size() - i >= n;) {
        if (std::equal(pattern, pattern + n, bytes.begin() + static_cast<std::ptrdiff_t>(i)))
            return i;
        // A match is checked before skipping. A byte run starting DF E1 or DF EF with a readable
        // length is then jumped over whole, so tag bytes inside another item's value are not
        // matched. An unreadable length moves on by a single byte.
        const bool binaryItem = bytes[i] == 0xDF && bytes.size() - i > 3 && (bytes[i + 1] == 0xE1 || bytes[i + 1] == 0xEF);
        if (binaryItem) {
            if (const ItemValue item = ReadBerValue(bytes, i + 3); item.ok) {
                i = item.end;
                continue;
            }
        }
        ++i;
    }
    return std::string_view::npos;
}

DecodeResult DecodeAnswerPayload(uint32_t dataTag, std::span<const uint8_t> plaintext, const AnswerContext& context,
                                 JsonWriter& out)
{
    DecodeResult result;
    // An empty answer to the data query decodes to nothing, leaving `decoded` false.
    if (dataTag == kDataQueryTag && plaintext.empty())
        return result;
    // The layout is chosen by the tag and the first plaintext byte, with 0 used when the plaintext
    // is empty.
    const AnswerLayout* row = FindAnswerLayout(dataTag, plaintext.empty() ? 0 : plaintext[0]);
    if (row == nullptr)
        return result;
    // Set once a layout is found, even when a secondary item later fails; that failure is reported
    // separately through secondaryFailed.
    result.decoded = true;
    switch (row->shape) {
    case AnswerShape::Fields:
        DecodeLayout(row->main, plaintext, out);
        break;
    case AnswerShape::PaymentResult:
        DecodePaymentResult(plaintext, context, out, result);
        break;
    case AnswerShape::ReceiptDetails:
        DecodeReceiptDetails(*row, plaintext, context, out, result);
        break;
    case AnswerShape::List:
        DecodeList(*row, plaintext, out);
        break;
    }
    return result;
}

void WritePaymentResult(std::span<const uint8_t> main, const std::optional<std::span<const uint8_t>>& detail,
                        JsonWriter& out)
{
    // The detail fields are written into the same JSON object as the main payment fields, after
    // them.
    DecodeLayout(FindAnswerLayout(kPaymentResultTag)->main, main, out);
    if (detail)
        DecodeLayout(PaymentDetailLayout(), *detail, out);
}

std::string SaleReceiptDetailsToJson(std::span<const uint8_t> plaintext, std::span<const uint8_t> payments,
                                     std::span<const uint8_t> block)
{
    // Wraps the receipt-details members in their own JSON object text, as used for the trace
    // output above.
    return JsonObjectText([&](JsonWriter& out) { WriteReceiptDetails(plaintext, payments, block, out); });
}

}  // namespace kv
