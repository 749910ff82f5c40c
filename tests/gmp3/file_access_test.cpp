// File access checks on an existing and a missing file.
#include "file_access.h"
#include "gmp3_uncalled.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

TEST(FileAccess, ExistingAndMissingFiles)
{
    // mkdtemp replaces the XXXXXX in this array in place, so dir holds the created path.
    char dir[] = "/tmp/kv-access-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/keys.crt";
    // Before the file exists, both checks give -1.
    EXPECT_EQ(kv::CheckFileAccess(path.c_str()), -1);
    EXPECT_EQ(kv::CheckDirFileAccess(dir, "/keys.crt"), -1);
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(kv::CheckFileAccess(path.c_str()), 0);
    EXPECT_EQ(kv::CheckDirFileAccess(dir, "/keys.crt"), 0);
    // A slash on either side of the join gives the same path.
    EXPECT_EQ(kv::CheckDirFileAccess((std::string(dir) + "/").c_str(), "keys.crt"), 0);
    EXPECT_EQ(kv::CheckAccessMode(path.c_str(), R_OK), 0);
    EXPECT_EQ(kv::CheckAccessMode2(path.c_str(), F_OK), 0);
    // A null path gives -1.
    EXPECT_EQ(kv::CheckFileAccess(nullptr), -1);
    // The file and then the now-empty directory are removed.
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
