#include "file_access.h"

#include <cstdio>
#include <unistd.h>

namespace kv {

int CheckAccessMode(const char* path, int mode)
{
    if (!path)
        return -1;
    return access(path, mode) == 0 ? 0 : -1;
}

int CheckAccessMode2(const char* path, int mode)
{
    return CheckAccessMode(path, mode);
}

int CheckFileAccess(const char* path)
{
    return CheckAccessMode(path, F_OK);
}

int CheckDirFileAccess(const char* dir, const char* name)
{
    char joined[256];
    std::snprintf(joined, sizeof joined, "%s%s", dir ? dir : "", name ? name : "");
    return CheckFileAccess(joined);
}

}  // namespace kv
