// File existence and access checks.
#include "file_access.h"

#include <unistd.h>

namespace kv {

int CheckAccessMode(const char* path, int mode)
{
    if (!path)
        return kFileNotAccessible;
    return access(path, mode) == 0 ? kFileAccessible : kFileNotAccessible;
}

int CheckFileAccess(const char* path)
{
    return CheckAccessMode(path, F_OK);
}

}  // namespace kv
