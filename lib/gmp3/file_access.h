// File existence and access checks: kFileAccessible (0) or kFileNotAccessible (-1).
#pragma once

#include "gmp3_result.h"

namespace kv {

int CheckFileAccess(const char* path);
int CheckAccessMode(const char* path, int mode);

}  // namespace kv
