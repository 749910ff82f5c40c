// Builders of the data message and the status message.
#include "data_message.h"

#include <cstdio>

#include "datetime.h"
#include "digest.h"
#include "dump.h"
#include "gmp3_tags.h"
#include "message_writer.h"

namespace kv {
namespace {

constexpr std::size_t kKeyLength = 32;

void AppendSubGroupOpener(Gmp3Writer& msg, uint32_t subGroup, uint8_t length)
{
    // Writes the two sub-group bytes high first, then the length byte. For kSubGroupHeader with
    // 0x25 this is DF 02 25.
    const uint8_t opener[3] = {static_cast<uint8_t>(subGroup >> 8), static_cast<uint8_t>(subGroup), length};
    Gmp3_AppendItem(msg, 0, sizeof opener, opener);
}

void AppendCommandHeader(Gmp3Writer& msg, std::string_view terminal, uint32_t pon, uint32_t date,
                         uint32_t time)
{
    const auto number = TerminalNumberBytes(terminal);
    // The header sub-group always opens with length 0x25, whatever number.size() is.
    AppendSubGroupOpener(msg, kSubGroupHeader, 0x25);
    Gmp3_AppendItem(msg, kTagTerminalNumber, number.size(), number.data());
    Gmp3_AppendBcdItem(msg, kTagPacketOrder, pon, 3);
    Gmp3_AppendBcdItem(msg, kTagDate, date, 3);
    Gmp3_AppendBcdItem(msg, kTagTime, time, 3);
}

}  // namespace

std::size_t Gmp3_BuildDataMessage(std::span<uint8_t> out, const DataMessageInput& in)
{
    Gmp3Writer msg(out);
    Gmp3_StartMessage(msg, in.terminal, in.groupTag);
    AppendCommandHeader(msg, in.terminal, in.packetOrderNumber, in.date, in.time);

    if (in.dataTag != 0) {
        const std::size_t cipherLength = in.ciphertext.size();
        // The number of bytes the ciphertext's length field takes: 1 up to 128, 2 up to 255, 3
        // beyond. For 200 bytes of ciphertext this gives 2, and the DF41 length written below is 3
        // + 2 + 200 = 205, where 3 covers the three bytes of dataTag.
        const std::size_t lengthField = cipherLength <= 128 ? 1 : cipherLength <= 255 ? 2 : 3;
        const uint8_t opener[2] = {0xDF, 0x41};
        Gmp3_AppendItem(msg, 0, sizeof opener, opener);
        Gmp3_AppendLength(msg, 3 + lengthField + cipherLength);
        Gmp3_AppendItem(msg, in.dataTag, cipherLength, in.ciphertext.data());

        // The HMAC key is shown by its length only; the ciphertext it covers is dumped in full.
        HexDumpSecret("Key Hmac", kKeyLength);
        HexDump("Enc data for hmac", in.ciphertext.data(), cipherLength, 0);
        // Without a key there is no HMAC, so the message is dropped below in the same way as when
        // the computation fails.
        const auto hmac = in.keyHmac ? HmacSha256(in.keyHmac, kKeyLength, in.ciphertext.data(), cipherLength)
                                     : std::nullopt;
        if (!hmac) {
            std::printf("HMAC pakete eklenemedi.\n");
            HexDump("Hmac data", nullptr, 0, 0);
            // Any bytes already written to out stay there, but the returned length of 0 marks the
            // message as not to be sent.
            return 0;
        }
        AppendSubGroupOpener(msg, kSubGroupAuth, 0x24);
        Gmp3_AppendItem(msg, kTagHmac, hmac->size(), hmac->data());
    }
    // With dataTag 0 the message holds the header sub-group alone, with no DF41 or HMAC part.
    return Gmp3_FinishMessage(msg, in.groupTag);
}

std::size_t Gmp3_BuildStatusMessage(std::span<uint8_t> out, uint32_t groupTag, uint32_t code,
                                    uint32_t packetOrderNumber, std::string_view terminal, time_t now)
{
    Gmp3Writer msg(out);
    Gmp3_StartMessage(msg, terminal, groupTag);
    // The date is YYMMDD (flag 0) and the time is HHMMSS (flag 1), both from local time at now.
    AppendCommandHeader(msg, terminal, packetOrderNumber, static_cast<uint32_t>(DateToYymmdd(now, 0)),
                        static_cast<uint32_t>(TimeToHhmmss(now, 1)));
    AppendSubGroupOpener(msg, kSubGroupData, 0x06);
    // The code is written in 2 BCD bytes under the data sub-group, whose opener length is fixed at
    // 0x06.
    Gmp3_AppendBcdItem(msg, kTagResponseCode, code, 2);
    return Gmp3_FinishMessage(msg, groupTag);
}

}  // namespace kv
