// The key slots and key file paths behind one lock, and the setters that fill them.
#include "key_store.h"

#include <cstring>
#include <mutex>

#include "file_access.h"

namespace kv {
namespace {

// Slots 0 to 4 hold paths and the key table starts at slot 5, so key slot s lives at keys[s - 5].
constexpr int kPathSlotCount = 5;

struct KeySlots {
    char paths[kPathSlotCount][kKeyPathCapacity];
    uint8_t keys[kKeySlotCount - kBuiltinKeySlot][kSlotKeyLength];  // slots 5 to 9
};

// The built-in key of slot 5 (read only).
constexpr char kBuiltinKey[] = "40719358216470395128634907152863";
// sizeof counts the terminator, so 33 means exactly 32 digits. Only those 32 bytes are copied into
// the slot, with no terminator.
static_assert(sizeof kBuiltinKey == kSlotKeyLength + 1, "the built-in key is 32 digits");

KeySlots MakeInitialSlots()
{
    // Value-initialisation zeroes every path and key; only slot 5 gets content.
    KeySlots slots{};
    std::memcpy(slots.keys[0], kBuiltinKey, kSlotKeyLength);
    return slots;
}

// Writers and copies take the lock so that no reader sees half a key; the
// daemon's crypto lock still orders the uses of slot 9 between devices.
std::mutex& SlotLock()
{
    static std::mutex lock;
    return lock;
}

KeySlots& Slots()
{
    // Built once, on first use, from MakeInitialSlots. The static's initialisation is thread-safe
    // in C++, but every later write or copy must hold SlotLock.
    static KeySlots slots = MakeInitialSlots();
    return slots;
}

bool IsPathSlot(int slot) { return slot >= 0 && slot < kPathSlotCount; }
bool IsKeySlot(int slot) { return slot >= kBuiltinKeySlot && slot < kKeySlotCount; }

}  // namespace

const uint8_t* GetKeySlot(int slot)
{
    // No lock is taken here: a pointer is returned, not the content.
    if (IsPathSlot(slot))
        return reinterpret_cast<const uint8_t*>(Slots().paths[slot]);
    if (IsKeySlot(slot))
        return Slots().keys[slot - kBuiltinKeySlot];
    return nullptr;
}

int SetKeySlot(int slot, const uint8_t* key)
{
    // slot <= 5 rejects the built-in slot as well as path slots and negatives, so slot 5 cannot be
    // set through this function.
    if (!key || slot <= kBuiltinKeySlot || slot >= kKeySlotCount)
        return kGmp3Failed;
    std::lock_guard guard(SlotLock());
    std::memcpy(Slots().keys[slot - kBuiltinKeySlot], key, kSlotKeyLength);
    return kGmp3Ok;
}

int SetKeyFilePath(int slot, const char* path)
{
    if (!IsPathSlot(slot))
        return kGmp3Failed;
    {
        std::lock_guard guard(SlotLock());
        char* stored = Slots().paths[slot];
        // Clearing the whole buffer first means a shorter new path leaves no tail of the old one.
        // strncpy with 511 keeps the last byte zero, and a null path leaves the slot empty.
        std::memset(stored, 0, kKeyPathCapacity);
        if (path)
            std::strncpy(stored, path, kKeyPathCapacity - 1);
    }
    // The file check runs after the lock is released, and the path stays stored whatever the check
    // returns.
    return CheckFileAccess(path) == kFileAccessible ? kGmp3Ok : kGmp3Failed;
}

bool CopySlotKey(int slot, uint8_t out[kSlotKeyLength])
{
    if (!IsKeySlot(slot))
        return false;
    std::lock_guard guard(SlotLock());
    std::memcpy(out, Slots().keys[slot - kBuiltinKeySlot], kSlotKeyLength);
    return true;
}

std::string KeyFilePath(int slot)
{
    if (!IsPathSlot(slot))
        return {};
    std::lock_guard guard(SlotLock());
    const char* stored = Slots().paths[slot];
    // strnlen keeps the scan within the 512-byte buffer.
    return std::string(stored, strnlen(stored, kKeyPathCapacity));
}

int Kv_CRYPTO_SetKey(int slot, const uint8_t* key)
{
    return SetKeySlot(slot, key);
}

int Kv_CRYPTO_SetKey2(int slot, const uint8_t* key)
{
    return SetKeySlot(slot, key);
}

// The two int arguments are ignored; only slot and key reach SetKeySlot.
int Kv_CRYPTO_SetKeyEx(int slot, int, int, const uint8_t* key)
{
    return SetKeySlot(slot, key);
}

int Kv_CRYPTO_SetKeyEx2(int slot, int, int, const uint8_t* key)
{
    return SetKeySlot(slot, key);
}

int Kv_CRYPTO_SetKeyPath(int slot, const char* path)
{
    if (!IsPathSlot(slot))
        return kGmp3Failed;
    // The result of SetKeyFilePath is dropped, so a path to a missing file still returns kGmp3Ok.
    SetKeyFilePath(slot, path);
    return kGmp3Ok;
}

int Kv_CRYPTO_SetKeyPathEx(int slot, int, int, const char* path)
{
    return Kv_CRYPTO_SetKeyPath(slot, path);
}

}  // namespace kv
