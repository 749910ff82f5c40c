// Pairing with one register on its bound port: the echo that identifies it and
// reports its key-check value, and the Init, key and Close handshakes that
// agree a new session (certificate check, signed Diffie-Hellman values, key
// check). A register that still holds the stored session is resumed without
// a new handshake.
//
// The caller holds the device's lock for the whole of each function (the
// connection thread holds it from binding the port to the end of pairing);
// the functions take cryptoLock for each use of key slot 9 and listLock for
// the moments they read the daemon's texts or save the session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "handshake.h"
#include "kv_device.h"

namespace kv {

// What the Init request carries of the daemon's texts, cut to these widths.
constexpr std::size_t kClientNameWidth = 20;
constexpr std::size_t kVersionTextWidth = 32;
constexpr char kBrandText[] = "LURA";

// The 16 ASCII characters of the host nonce, the same in every Init request.
std::array<uint8_t, 16> HostNonce();

// One echo exchange on the device's port (packet order number 0 and no
// terminal number for the temporary device). A BUSY answer to the request
// makes the stored echoResponse stand in. None when the request was not
// accepted, no reply came within the echo wait, or the reply is not an echo
// reply; a reply with an error code is still returned.
std::optional<EchoResponse> SayHelloToDevice(KvDevice& device);

// Makes kcv anew and sets the device PAIRED when the echoResponse carries the
// same key-check value (and its first three bytes are not zero).
void CheckDeviceKCV(KvDevice& device);

// Results of the handshake steps and of pairDevice.
enum PairingResult : int {
    kPairingDone = 0,
    kPairingFailed = 1,
};

PairingResult KV_EX_Init(KvDevice& device);
// The certificate of the Init reply against the built-in authority, for the
// device's terminal number, at the environment's time.
PairingResult CheckCertificate(KvDevice& device);
// A fresh key pair, the key exchange and the check that the register's
// signature decrypts to its public value.
PairingResult KV_EX_KeyReq(KvDevice& device);
// Derives and saves the new session, sends its key-check value and accepts the
// Close reply. A failure after the derivation leaves an invalidated session
// saved, so the register's next echo never matches it.
PairingResult KV_EX_Close(KvDevice& device);

// Init, certificate, key and Close in this order, stopping at the first
// failure; on success lastActivity is now. The key pair is dropped afterwards.
PairingResult pairDevice(KvDevice& device);
// pairDevice, then PAIRED on success or DISCONNECTED (port closed) on failure.
void pairAndSetStatus(KvDevice& device);

// The echo exchange shared with the keep-alive; the caller holds the device's
// lock. Sends the echo request (terminal number, packet order number, now,
// kcv) and leaves the reply in reply (Replied), or the stored echoResponse
// (StoodIn) when the register answered the request with BUSY, or also the
// read when busyReadStandsIn. None when there is no reply. Messages the
// register sends on its own around the exchange never cost the reply: it
// counts wherever it came, and a register that sent only such messages
// counts as busy.
enum class EchoOutcome { Replied, StoodIn, None };
EchoOutcome ExchangeEcho(KvDevice& device, bool busyReadStandsIn, std::span<uint8_t, kGmp3BufferSize> reply);
// Parses a message (LEN field on) as an echo reply; none when it is not one.
std::optional<EchoResponse> ParseEchoReply(std::span<const uint8_t> message);

}  // namespace kv
