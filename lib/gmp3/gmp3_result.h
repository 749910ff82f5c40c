// The codec's result codes. Its functions keep the integers the system fixes
// for them; these names stand for those integers in the code that returns and
// reads them.
#pragma once

namespace kv {

// Most of the codec: 0 success, 1 failure. For the padding check and the AES
// decryption with unpadding, failure is a padding that is not valid.
enum Gmp3Result : int {
    kGmp3Ok = 0,
    kGmp3Failed = 1,
};

// The RSA operations with a key file: 0 with the output, or -1.
enum KeyFileResult : int {
    kKeyFileDone = 0,
    kKeyFileFailed = -1,
};

// saveAuthKeys counts the other way round: 1 when the record was written.
enum AuthKeysSave : int {
    kAuthKeysNotSaved = 0,
    kAuthKeysSaved = 1,
};

enum AuthKeysLoad : int {
    kAuthKeysLoaded = 0,
    kAuthKeysMissing = 1,
    kAuthKeysShort = 2,  // the file holds fewer than 144 bytes
};

// File access checks: 0 when the access is possible, -1 when not.
enum FileAccess : int {
    kFileAccessible = 0,
    kFileNotAccessible = -1,
};

// Functions that return a length give this when they fail.
constexpr int kNoLength = -1;

}  // namespace kv
