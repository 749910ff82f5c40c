// keys.crt and authkeys.key: the terminal keys loaded and imported, one session saved and loaded.
#include "key_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include "cipher.h"
#include "digest.h"
#include "dump.h"
#include "file_access.h"
#include "key_store.h"

namespace kv {
namespace {

constexpr char kTerminalKeyFile[] = "keys.crt";
constexpr char kAuthKeyFile[] = "authkeys.key";
// TREK then TRAK at 32 bytes each gives 64 bytes, the exact size keys.crt must have.
constexpr std::size_t kTerminalKeysLength = 2 * kSlotKeyLength;

// Creates or replaces the file with the bytes; owner-only, as it holds keys.
bool WriteWholeFile(const char* name, const void* bytes, std::size_t length)
{
    // Mode 0600 applies only when the file is created. O_TRUNC drops any longer earlier content,
    // so no old tail survives a shorter write.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = write(fd, p + done, length - done);
        // A write interrupted by a signal is retried. A zero or other negative return ends the
        // loop, and the short count then makes the result false.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // The descriptor is closed even after a short write, and a failed close also makes the result
    // false.
    const bool closed = close(fd) == 0;
    return done == length && closed;
}

// -1 when the file cannot be opened, else the number of bytes read (at most length).
long ReadFilePrefix(const char* name, void* bytes, std::size_t length)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return -1;
    // A short or empty file is not an error here: the count is returned, and each caller compares
    // it with the size it needs.
    const std::size_t n = std::fread(bytes, 1, length, f);
    std::fclose(f);
    return static_cast<long>(n);
}

// Owns the 64 key bytes in keys.crt order and wipes them when it leaves scope, on every return
// path. trek and trak point at the two 32-byte halves.
struct WipedKeys {
    uint8_t bytes[kTerminalKeysLength] = {};
    ~WipedKeys() { OPENSSL_cleanse(bytes, sizeof bytes); }
    uint8_t* trek() { return bytes; }
    uint8_t* trak() { return bytes + kSlotKeyLength; }
};

bool DecryptTerminalKey(const uint8_t* encrypted, const uint8_t* kcv, int n, uint8_t* key)
{
    std::vector<uint8_t> plain;
    // Decrypts the 32 bytes with the key of the built-in slot, passing n on for the IV. A
    // plaintext of any length other than 32 is refused.
    if (!AesDecryptIvFromInt(kBuiltinKeySlot, encrypted, kSlotKeyLength, n, plain) || plain.size() != kSlotKeyLength)
        return false;
    std::memcpy(key, plain.data(), kSlotKeyLength);
    // The temporary plaintext is wiped as soon as it has been copied into key.
    OPENSSL_cleanse(plain.data(), plain.size());
    uint8_t computed[3];
    // The key is accepted only when its 3-byte KCV, computed with the same n, matches the given
    // one. The comparison goes through ConstantTimeEqual.
    return TerminalKeyKcv(key, n, computed) && ConstantTimeEqual(computed, kcv, sizeof computed);
}

}  // namespace

int LoadTerminalKeys()
{
    static const struct {
        int slot;
        const char* message;
    } kRequiredFiles[] = {
        {1, "Check GIB Certificate! "},
        {2, "Check GIBSIGN Certificate! "},
        {3, "Check TSM Certificate! "},
        {0, "Check OKC Certificate! "},
    };
    // Files are checked in table order 1, 2, 3, 0, and only the first missing one is reported.
    for (const auto& required : kRequiredFiles) {
        if (CheckFileAccess(KeyFilePath(required.slot).c_str()) != kFileAccessible) {
            std::printf("%s", required.message);
            return kGmp3Failed;
        }
    }

    WipedKeys keys;
    // The still-zeroed buffer is stored first, so every failure below leaves slots 6 and 7 cleared
    // rather than holding earlier keys.
    SetKeySlot(kTrekSlot, keys.trek());
    SetKeySlot(kTrakSlot, keys.trak());

    const long read = ReadFilePrefix(kTerminalKeyFile, keys.bytes, sizeof keys.bytes);
    if (read < 0) {
        std::printf("Can't faccess keys.crt! Need initialization!\n");
        return kGmp3Failed;
    }
    // A 10-byte file gives read = 10, not 64, and fails here. The slots stay zero from the step
    // above.
    if (read != static_cast<long>(sizeof keys.bytes)) {
        std::printf("Can't read keys.crt!\n");
        return kGmp3Failed;
    }
    // The slots take copies, and the local bytes are wiped when keys leaves scope.
    SetKeySlot(kTrekSlot, keys.trek());
    SetKeySlot(kTrakSlot, keys.trak());
    std::printf("*************** LIB *******************************\n");
    HexDumpSecret("TREK : ", kSlotKeyLength);
    HexDumpSecret("TRAK : ", kSlotKeyLength);
    std::printf("****************************************************\n");
    return kGmp3Ok;
}

int Kv_CRYPTO_LoadKeys()
{
    return LoadTerminalKeys();
}

int ImportTerminalKeys(const uint8_t encryptedTrek[32], const uint8_t trekKcv[3], const uint8_t encryptedTrak[32],
                       const uint8_t trakKcv[3], int n)
{
    if (!encryptedTrek || !trekKcv || !encryptedTrak || !trakKcv)
        return kGmp3Failed;
    WipedKeys keys;
    // Both keys are decrypted and checked before either slot is touched, so a bad TRAK KCV leaves
    // slots 6 and 7 as they were.
    if (!DecryptTerminalKey(encryptedTrek, trekKcv, n, keys.trek()) ||
        !DecryptTerminalKey(encryptedTrak, trakKcv, n, keys.trak()))
        return kGmp3Failed;
    SetKeySlot(kTrekSlot, keys.trek());
    SetKeySlot(kTrakSlot, keys.trak());
    // The slots are already set when the file is written, so a failed write returns kGmp3Failed
    // with the new keys still in memory.
    return WriteWholeFile(kTerminalKeyFile, keys.bytes, sizeof keys.bytes) ? kGmp3Ok : kGmp3Failed;
}

int saveAuthKeys(const SessionKeys& keys)
{
    // The raw bytes of the struct are the file format, so any change to the layout of SessionKeys
    // changes how existing files are read.
    return WriteWholeFile(kAuthKeyFile, &keys, sizeof keys) ? kAuthKeysSaved : kAuthKeysNotSaved;
}

int loadAuthKeys(SessionKeys& keys)
{
    const long read = ReadFilePrefix(kAuthKeyFile, &keys, sizeof keys);
    if (read < 0)
        return kAuthKeysMissing;
    // A short file still overwrites the first read bytes of keys. The caller then sees
    // kAuthKeysShort and must not use them.
    return read == static_cast<long>(sizeof keys) ? kAuthKeysLoaded : kAuthKeysShort;
}

}  // namespace kv
