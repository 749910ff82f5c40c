// A register's side of the command exchange for tests: fixed session keys,
// answers built byte by byte (header, response code and data item in DF41,
// HMAC in DF6F), and a reader of the data message the daemon sent.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bcd.h"
#include "cipher.h"
#include "digest.h"
#include "session_keys.h"

namespace kvtest {

// Key_ENC 00..1F, Key_HMAC 20..3F, IV A0..AF.
inline kv::SessionKeys TestSession()
{
    kv::SessionKeys s{};
    for (int i = 0; i < 32; ++i) {
        s.Key_ENC[i] = static_cast<uint8_t>(i);
        s.Key_HMAC[i] = static_cast<uint8_t>(0x20 + i);
    }
    for (int i = 0; i < 16; ++i)
        s.IV[i] = static_cast<uint8_t>(0xA0 + i);
    return s;
}

// Front padding and AES-256-CBC under the session's Key_ENC and IV, without
// the daemon's key slots.
inline std::vector<uint8_t> Encrypt(const kv::SessionKeys& s, const std::vector<uint8_t>& plain, bool pad = true)
{
    std::vector<uint8_t> padded = plain;
    if (pad)
        kv::Kv_CRYPTO_AddPadding(plain.data(), plain.size(), padded);
    uint8_t iv[16];
    std::memcpy(iv, s.IV, sizeof iv);
    std::vector<uint8_t> out;
    kv::AesCbc256Crypt(1, padded.data(), padded.size(), s.Key_ENC, iv, out);
    return out;
}

inline std::vector<uint8_t> Decrypt(const kv::SessionKeys& s, const std::vector<uint8_t>& cipher)
{
    uint8_t iv[16];
    std::memcpy(iv, s.IV, sizeof iv);
    std::vector<uint8_t> plain;
    kv::AesCbc256Crypt(0, cipher.data(), cipher.size(), s.Key_ENC, iv, plain);
    std::vector<uint8_t> unpadded;
    kv::Kv_CRYPTO_RemovePadding(plain.data(), plain.size(), unpadded);
    return unpadded;
}

inline std::vector<uint8_t> Hmac(const kv::SessionKeys& s, const std::vector<uint8_t>& data)
{
    const auto mac = kv::HmacSha256(s.Key_HMAC, 32, data.data(), data.size());
    return {mac->begin(), mac->end()};
}

inline void PutLength(std::vector<uint8_t>& out, std::size_t n)
{
    if (n > 255) {
        out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    } else if (n > 127) {
        out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
    } else {
        out.push_back(static_cast<uint8_t>(n));
    }
}

inline void PutTag(std::vector<uint8_t>& out, uint32_t tag)
{
    out.insert(out.end(), {static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag)});
}

// An item: three-byte tag, BER length, value.
inline std::vector<uint8_t> Item(uint32_t tag, const std::vector<uint8_t>& value)
{
    std::vector<uint8_t> out;
    PutTag(out, tag);
    PutLength(out, value.size());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

struct AnswerParts {
    std::string terminal;
    uint32_t groupTag = 0;  // FF8Exx
    uint32_t pon = 0;
    std::string code = "00";          // the two bytes of DF820D
    std::vector<uint8_t> dataItems;   // items after the response code inside DF41, as they stand
    std::optional<std::vector<uint8_t>> hmac;  // 32 bytes for DFEF0F inside DF6F
    bool withCode = true;
};

// The answer message, LEN field through XOR byte.
inline std::vector<uint8_t> AnswerMessage(const AnswerParts& a)
{
    std::vector<uint8_t> content = {0xDF, 0x02, 0x25};
    std::vector<uint8_t> terminal(12, 0);
    std::copy_n(a.terminal.begin(), std::min<std::size_t>(12, a.terminal.size()), terminal.begin());
    const auto bcd = [](uint64_t v, int n) {
        const kv::BcdBytes b = kv::IntToBcd(v, n);
        return std::vector<uint8_t>(b.data(), b.data() + b.size());
    };
    for (const auto& item : {Item(0xDF8204, terminal), Item(0xDF8208, bcd(a.pon, 3)), Item(0xDF8209, bcd(231114, 3)),
                             Item(0xDF820A, bcd(222000, 3))})
        content.insert(content.end(), item.begin(), item.end());

    std::vector<uint8_t> data;
    if (a.withCode) {
        const auto code = Item(0xDF820D, {static_cast<uint8_t>(a.code[0]), static_cast<uint8_t>(a.code[1])});
        data.insert(data.end(), code.begin(), code.end());
    }
    data.insert(data.end(), a.dataItems.begin(), a.dataItems.end());
    content.insert(content.end(), {0xDF, 0x41});
    PutLength(content, data.size());
    content.insert(content.end(), data.begin(), data.end());
    if (a.hmac) {
        const auto mac = Item(0xDFEF0F, *a.hmac);
        content.insert(content.end(), {0xDF, 0x6F});
        PutLength(content, mac.size());
        content.insert(content.end(), mac.begin(), mac.end());
    }

    std::vector<uint8_t> body = terminal;
    PutTag(body, a.groupTag);
    PutLength(body, content.size());
    body.insert(body.end(), content.begin(), content.end());
    std::vector<uint8_t> message = {static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    message.insert(message.end(), body.begin(), body.end());
    uint8_t x = 0;
    for (uint8_t b : body)
        x ^= b;
    message.push_back(x);
    return message;
}

// A successful answer carrying `plain` under `dataTag`, encrypted and
// authenticated with the session.
inline std::vector<uint8_t> DataAnswer(const std::string& terminal, uint32_t groupTag, uint32_t pon, uint32_t dataTag,
                                       const std::vector<uint8_t>& plain, const kv::SessionKeys& s = TestSession())
{
    const auto cipher = Encrypt(s, plain);
    return AnswerMessage({terminal, groupTag, pon, "00", Item(dataTag, cipher), Hmac(s, cipher)});
}

// The parts of a data message (or an answer) that the tests look at.
struct SentMessage {
    uint32_t groupTag = 0;
    uint32_t pon = 0;
    uint32_t dataTag = 0;  // 0: no data item
    std::vector<uint8_t> ciphertext;
    std::optional<std::vector<uint8_t>> hmac;
};

// Reads a message (LEN field on) by searching its items; the data item's
// value is skipped when looking for the HMAC.
inline SentMessage ReadSentMessage(const std::vector<uint8_t>& m)
{
    SentMessage out;
    const auto find = [&](std::vector<uint8_t> tag, std::size_t from) -> std::size_t {
        const auto it = std::search(m.begin() + static_cast<std::ptrdiff_t>(from), m.end(), tag.begin(), tag.end());
        return it == m.end() ? std::string::npos : static_cast<std::size_t>(it - m.begin());
    };
    if (m.size() < 17)
        return out;
    out.groupTag = static_cast<uint32_t>(m[14] << 16 | m[15] << 8 | m[16]);
    if (const std::size_t at = find({0xDF, 0x82, 0x08}, 0); at != std::string::npos && at + 7 <= m.size())
        out.pon = static_cast<uint32_t>(kv::BcdToInt(&m[at + 4], 3));
    std::size_t after = 0;
    if (const std::size_t at = find({0xDF, 0xE1}, 0); at != std::string::npos && at + 3 < m.size()) {
        out.dataTag = static_cast<uint32_t>(0xDFE100 | m[at + 2]);
        std::size_t p = at + 3, n = m[p++];
        if (n == 0x81) {
            n = m[p++];
        } else if (n == 0x82) {
            n = static_cast<std::size_t>(m[p] << 8 | m[p + 1]);
            p += 2;
        }
        out.ciphertext.assign(m.begin() + static_cast<std::ptrdiff_t>(p), m.begin() + static_cast<std::ptrdiff_t>(p + n));
        after = p + n;
    }
    if (const std::size_t at = find({0xDF, 0xEF, 0x0F}, after); at != std::string::npos && at + 36 <= m.size())
        out.hmac = std::vector<uint8_t>(m.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                        m.begin() + static_cast<std::ptrdiff_t>(at + 36));
    return out;
}

}  // namespace kvtest
