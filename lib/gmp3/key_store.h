// The process-wide key slots that the AES functions take their key from.
//
//   0-4  paths of certificate and key files (text, at most 511 characters)
//   5    the built-in key: 32 ASCII decimal digits, read only
//   6    TRAK        7  TREK        8  a further key
//   9    the session key slot: the daemon loads a device's Key_ENC here,
//        under its crypto lock, before every AES use
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gmp3_result.h"

namespace kv {

constexpr int kKeySlotCount = 10;
constexpr int kBuiltinKeySlot = 5;
constexpr int kTrakSlot = 6;
constexpr int kTrekSlot = 7;
constexpr int kSessionKeySlot = 9;
constexpr std::size_t kSlotKeyLength = 32;
constexpr std::size_t kKeyPathCapacity = 512;

// The slot's content: a zero-terminated path text (0-4), the built-in key (5)
// or 32 key bytes (6-9); nullptr outside 0-9. The pointer is into the shared
// table and is not synchronised with writers; use CopySlotKey to read a key.
const uint8_t* GetKeySlot(int slot);

// Slots 6-9: the 32 bytes are copied, 0. Any other slot or no key: 1, nothing changes.
int SetKeySlot(int slot, const uint8_t* key);

// Slots 0-4: the path replaces the previous one whole (cut at 511 characters);
// 0 when the file exists, 1 when not (the path is kept). Any other slot: 1.
int SetKeyFilePath(int slot, const char* path);

// A consistent copy of the AES key of slot 5-9; false for any other slot.
bool CopySlotKey(int slot, uint8_t out[kSlotKeyLength]);
// A copy of the path of slot 0-4; empty for any other slot or no path.
std::string KeyFilePath(int slot);

// 0 when the key was stored, 1 for a slot that takes no key (or no key given).
int Kv_CRYPTO_SetKey(int slot, const uint8_t* key);
int Kv_CRYPTO_SetKey2(int slot, const uint8_t* key);
int Kv_CRYPTO_SetKeyEx(int slot, int unused1, int unused2, const uint8_t* key);
int Kv_CRYPTO_SetKeyEx2(int slot, int unused1, int unused2, const uint8_t* key);

// 0 when the path was stored (whether or not the file exists yet), 1 for a
// slot that holds no path.
int Kv_CRYPTO_SetKeyPath(int slot, const char* path);
int Kv_CRYPTO_SetKeyPathEx(int slot, int unused1, int unused2, const char* path);

}  // namespace kv
