// The terminal keys in keys.crt and one saved session in authkeys.key, both
// raw bytes in the working directory. No running path uses them.
//
//   keys.crt      64 bytes: TREK (32) then TRAK (32)
//   authkeys.key  144 bytes: one SessionKeys record
#pragma once

#include <cstdint>

#include "gmp3_result.h"
#include "session_keys.h"

namespace kv {

// Needs the files of slots 1, 2, 3 and 0 (in this order; the first missing one
// is named); then keys.crt is read into slots 7 (TREK) and 6 (TRAK). 0 when all
// 64 bytes were read, 1 otherwise (the slots are then left cleared).
int LoadTerminalKeys();
int Kv_CRYPTO_LoadKeys();

// Decrypts both keys with the built-in key (slot 5) and MakeIvFromInt(n); only
// when both 3-byte KCVs check are they stored in slots 7 and 6 and written to
// keys.crt. kGmp3Ok when both check and the file was written, kGmp3Failed
// otherwise.
int ImportTerminalKeys(const uint8_t encryptedTrek[32], const uint8_t trekKcv[3], const uint8_t encryptedTrak[32],
                       const uint8_t trakKcv[3], int n);

// kAuthKeysSaved when the 144 bytes were written to authkeys.key, else kAuthKeysNotSaved.
int saveAuthKeys(const SessionKeys& keys);
// AuthKeysLoad: loaded, no file, or a file shorter than 144 bytes.
int loadAuthKeys(SessionKeys& keys);

}  // namespace kv
