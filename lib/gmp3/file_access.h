// File existence and access checks (0 possible, -1 not).
#pragma once

namespace kv {

int CheckFileAccess(const char* path);
int CheckAccessMode(const char* path, int mode);

}  // namespace kv
