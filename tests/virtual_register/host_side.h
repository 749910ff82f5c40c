// The host's side of the line for the virtual register's tests: the slave of
// the register's pseudo-terminal opened as the daemon would, and the
// handshakes and commands built with the codec's own builders.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "command_table.h"
#include "handshake.h"
#include "key_agreement.h"
#include "session_keys.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

class HostLine {
public:
    explicit HostLine(const std::string& path);
    ~HostLine();
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    bool ok() const { return fd_ >= 0; }
    void Reopen();
    void Write(const Bytes& bytes);
    void WriteFrame(const Bytes& message);  // STX, message, ETX
    // Reads until n bytes have come or the time-out passed.
    Bytes Read(std::size_t n, std::chrono::milliseconds timeout = 3s);
    // Reads up to the end of the next complete frame (found by its LEN).
    // before: the bytes ahead of the frame; message: LEN field to XOR byte,
    // empty when no frame came in time.
    struct Received {
        Bytes before;
        Bytes message;
    };
    Received ReadFrame(std::chrono::milliseconds timeout = 3s);
    // What has arrived and is still unread.
    Bytes ReadNow();

private:
    bool Fill(std::chrono::steady_clock::time_point deadline);

    std::string path_;
    int fd_ = -1;
    Bytes pending_;
};

// Pairs with the register and sends commands as the daemon does.
class HostSide {
public:
    HostSide(HostLine& line, std::string terminal);

    // Sends the request frame and reads the register's ACK and answer
    // frame, then ACKs it. The answer message, empty when none came.
    Bytes Exchange(const Bytes& request, Bytes* before = nullptr);

    Bytes EchoMessage(int32_t pon, const uint8_t* kcv = nullptr, bool temporary = false) const;
    Bytes InitMessage(int32_t pon) const;
    Bytes KeyMessage(int32_t pon);
    Bytes CloseMessage(int32_t pon, bool wrongKcv = false);
    // A command as the daemon sends it: encrypted through key slot 9, HMAC over the ciphertext.
    Bytes CommandMessage(kv::CommandType commandType, int32_t pon, const Bytes& payload, bool wrongHmac = false) const;

    std::optional<kv::EchoResponse> Echo(int32_t pon, const uint8_t* kcv = nullptr);
    // Echo, Init, key and Close; true when the Close reply says 0.
    bool Pair();

    // The reply of a handshake, parsed.
    template <class Record>
    static std::optional<Record> Parse(const Bytes& message)
    {
        kv::HandshakeRecord record;
        int kind = -1;
        if (message.empty() || kv::Gmp3_ParseMessage(message, record, kind) != 0 ||
            !std::holds_alternative<Record>(record))
            return std::nullopt;
        return std::get<Record>(record);
    }

    std::optional<kv::InitResponse> init;
    std::optional<kv::KeyResponse> key;
    std::optional<kv::CloseResponse> close;
    kv::SessionKeys keys{};
    uint8_t kcv[32] = {};
    bool signatureMatches = false;

private:
    HostLine& line_;
    std::string terminal_;
    kv::InitRequest initRequest_{};
    kv::DhKeyPair dh_;
};

// What the host reads from a command answer, found by searching its bytes.
struct AnswerView {
    uint32_t groupTag = 0;
    int64_t pon = -1;
    std::string code;
    uint32_t dataTag = 0;
    Bytes ciphertext;
    std::optional<Bytes> hmac;
};
AnswerView ReadAnswer(const Bytes& message);
// The plain data of an answer under the session (empty when it does not decrypt),
// and whether its HMAC matches.
Bytes DecryptAnswer(const kv::SessionKeys& keys, const AnswerView& answer, bool* hmacMatches = nullptr);
// The members of an answer's data as the daemon's decoders write them, with
// its secondary items decrypted under the same keys: "{...}", or empty when
// the answer carries no data item or no decoder takes it.
std::string DecodeAnswerMembers(const kv::SessionKeys& keys, const Bytes& message);

}  // namespace kvtest
