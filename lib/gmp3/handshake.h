// The eight handshake messages (Init, key, Close and echo; request and reply)
// as records, their builders and the parser that turns a received message back
// into its record and kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "gmp3_result.h"

namespace kv {

// The errorCode of a handshake reply that reports no error.
constexpr int32_t kHandshakeNoError = 0;

// Texts and byte fields are fixed-width and zero-filled; numbers hold the
// decimal value of their BCD item.
struct HandshakeHead {
    char terminal[12];          // no terminator
    int32_t packetOrderNumber;  // DF8208
    // DF8209 / DF820A: YYMMDD and HHMMSS. In an echo request built for sending
    // they hold clock values, which the builder converts (the time to HHMM).
    int64_t date;
    int64_t time;
};

struct InitRequest {
    HandshakeHead head;
    uint8_t brand[20];        // DFC107
    uint8_t clientName[20];   // DFC108
    uint8_t hostField3[16];   // DFC109
    uint8_t versionText[32];  // DFEF0B
    uint8_t hostNonce[16];    // DFC10D
    uint8_t initField[32];    // DFEF07
};

struct InitResponse {
    uint8_t versionText[32];    // DFEF0B
    uint8_t deviceNonce[16];    // DFC10E
    char certificate[3072];     // DFEF01, PEM text, not always terminated
    uint8_t initValueA[256];    // DFEF0C
    uint8_t initValueB[256];    // DFEF0D (the item carries one byte)
    int32_t errorCode;          // DFEF06
    int32_t oneByte;            // DFEF09
    HandshakeHead head;
    uint8_t deviceField1[20];  // DFC10A
    uint8_t deviceField2[20];  // DFC10B
    uint8_t deviceField3[16];  // DFC10C
};

struct KeyRequest {
    HandshakeHead head;
    uint8_t brand[20];
    uint8_t clientName[20];
    uint8_t hostField3[16];
    uint8_t deviceField1[20];
    uint8_t deviceField2[20];
    uint8_t deviceField3[16];
    uint8_t hostPublic[256];  // DFEF03, big-endian
    int32_t oneByte;          // DFEF09
};

struct KeyResponse {
    HandshakeHead head;
    uint8_t devicePublic[256];  // DFEF03
    uint8_t signature[256];     // DFEF0A
    int32_t errorCode;          // DFEF06
    int32_t oneByte;            // DFEF09
};

struct CloseRequest {
    HandshakeHead head;
    uint8_t brand[20];
    uint8_t clientName[20];
    uint8_t hostField3[16];
    uint8_t deviceField1[20];
    uint8_t deviceField2[20];
    uint8_t deviceField3[16];
    uint8_t kcv[32];  // DFEF0E
    int32_t oneByte;  // DFEF09
};

struct CloseResponse {
    HandshakeHead head;
    int32_t errorCode;   // DFEF06
    int32_t closeValue;  // DFEF02
    int32_t oneByte;     // DFEF09
};

struct EchoRequest {
    HandshakeHead head;
    uint8_t versionText[32];  // DFEF0B
    uint8_t kcv[32];          // DFEF0E
    uint8_t echoField[4];     // DFEF04
};

struct EchoResponse {
    HandshakeHead head;
    int32_t errorCode;        // DFEF06
    uint8_t versionText[32];  // DFEF0B
    uint8_t kcv[32];          // DFEF0E
    uint8_t echoField[4];     // DFEF04
};

// Kinds reported by the parser.
enum HandshakeKind : int {
    kKindInitRequest = 0,
    kKindInitResponse = 1,
    kKindKeyRequest = 2,
    kKindKeyResponse = 3,
    kKindCloseRequest = 4,
    kKindCloseResponse = 5,
    kKindEchoRequest = 6,
    kKindEchoResponse = 7,
};

using HandshakeRecord = std::variant<InitRequest, InitResponse, KeyRequest, KeyResponse, CloseRequest,
                                     CloseResponse, EchoRequest, EchoResponse>;

// Builders write into a buffer of at least 4096 bytes and return the total
// message length, or 0 when the message could not be built.
std::size_t Gmp3_BuildInitRequest(std::span<uint8_t> out, const InitRequest& r);
std::size_t Gmp3_BuildInitResponse(std::span<uint8_t> out, const InitResponse& r);
std::size_t Gmp3_BuildKeyRequest(std::span<uint8_t> out, const KeyRequest& r);
std::size_t Gmp3_BuildKeyResponse(std::span<uint8_t> out, const KeyResponse& r);
std::size_t Gmp3_BuildCloseRequest(std::span<uint8_t> out, const CloseRequest& r);
std::size_t Gmp3_BuildCloseResponse(std::span<uint8_t> out, const CloseResponse& r);
std::size_t Gmp3_BuildEchoRequest(std::span<uint8_t> out, const EchoRequest& r);
std::size_t Gmp3_BuildEchoResponse(std::span<uint8_t> out, const EchoResponse& r);

// kGmp3Ok with the record (zero-filled, then the items read) and its kind;
// kGmp3Failed for a message that is not a well-formed handshake message,
// leaving both untouched.
// Never reads outside the given bytes.
int Gmp3_ParseMessage(std::span<const uint8_t> message, HandshakeRecord& record, int& kind);

}  // namespace kv
