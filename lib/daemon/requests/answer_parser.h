// ParseResponse: one register answer (or the status message that stands in for
// a busy register) into one DaemonReply, and the replies the daemon writes
// itself. Reply texts are ISO-8859-9 until sendResponse converts them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "response_texts.h"

namespace kv {

class KvDevice;

// The daemon's own statuses and texts.
constexpr int32_t kStatusBrokenPacket = -1;
constexpr int32_t kStatusNotSent = -1;
constexpr int32_t kStatusNotPaired = -2;
constexpr int32_t kStatusNoAnswer = -4;
constexpr int32_t kStatusCryptoFailed = ToUnderlying(ResponseCode::CryptoError);  // shares the code and its text
constexpr const char* kBrokenPacketText = "Bozuk paket";
constexpr const char* kNotSentText = "Not able to send message package.";
constexpr const char* kNotRegisteredText = "Device not Registered.";
constexpr const char* kNoAnswerText = "Message is sent but there is not response package.";

// {"terminal Seri no":terminal,"status":status,"response":response}, compact.
std::string StatusReply(std::string_view terminal, int32_t status, std::string_view response);

// The DaemonReply of one answer message, given from its LEN field. Only the
// message's first LEN + 2 bytes are read, and never more than `message` holds:
// every search, length, HMAC check and decryption stays inside them. Items are
// found by their tags' bytes, never inside the value of a data or HMAC item.
//   - no response code item, or one whose bytes are not digits and whose value
//     would not be positive: -1 "Bozuk paket";
//   - code "00" with a data item: its HMAC is checked in constant time and
//     the data decrypted with the device's session; a data length that
//     overruns the message, is 0 or is not a multiple of 16, a missing or
//     wrong HMAC and bad padding give 3 "Kripto Hatası";
//     the decoded members come first, then "terminal Seri no", "status" and
//     "response";
//   - any other code: that code and its text, the data untouched.
// Takes the daemon's cryptoLock for each decryption.
std::string DaemonReplyOf(const KvDevice& device, std::span<const uint8_t> message);

// The register's own response code in an answer (its two digits), none when
// the answer carries no readable one.
std::optional<int32_t> RegisterResponseCode(std::span<const uint8_t> message);

// Posts DaemonReplyOf through the daemon's sendResponse: exactly one reply.
void ParseResponse(const KvDevice& device, std::span<const uint8_t> message);

}  // namespace kv
