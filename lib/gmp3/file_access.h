// File existence and access checks (0 possible, -1 not).
#pragma once

namespace kv {

int CheckFileAccess(const char* path);
int CheckAccessMode(const char* path, int mode);
int CheckAccessMode2(const char* path, int mode);
// Joins dir and name without a separator (at most 255 characters) and checks existence.
int CheckDirFileAccess(const char* dir, const char* name);

}  // namespace kv
