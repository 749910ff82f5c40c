// POSIX file functions of the bridge.
#include "file_system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "numbers.h"
#include "texts.h"

namespace vrk::fs {
namespace {

// Owns one file descriptor and closes it when it goes out of scope. A negative value means the
// open failed and is never closed. Copying is disabled, so a descriptor is never closed twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Everything up to and including the last slash ("vrk/a.txt" gives "vrk/"), or "./" when there is
// none, so a name can always be appended.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// Fsyncing the directory makes the names created, renamed or removed in it durable. Returns false
// if the open or the fsync fails.
bool SyncFolder(const std::string& folder)
{
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// Loops over short writes and retries on EINTR; any error, or a write of zero bytes, gives false.
bool WriteAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Every generated name is cut to fit this limit in bytes.
constexpr std::size_t kLongestName = NAME_MAX;
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::string_view kUniqueCharacters = "XXXXXX";  // filled in by mkostemp

enum class Sync { No, Yes };

// A hidden temporary file in folder holding content (synced when asked), with
// the mode of the file it is to replace (or rw-r--r--); its path, or nothing.
std::optional<std::string> WriteTemporary(const std::string& folder, const std::string& name, std::string_view content,
                                          Sync sync)
{
    struct stat existing {};
    // Keeps only the permission bits of the file being replaced; a new file gets 0644.
    const mode_t mode = ::stat((folder + name).c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    std::string path = folder + TemporaryName(name);
    // mkostemp fills in the XXXXXX of the template in place, which is why the string's own buffer
    // is passed.
    const Descriptor fd(::mkostemp(path.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    if (!WriteAll(fd.get(), content) || (sync == Sync::Yes && ::fsync(fd.get()) != 0)) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    ::fchmod(fd.get(), mode);
    return path;
}

// Matches names of the form "." + anything + ".tmp-" + six alphanumerics, with a minimum length of
// 12, which is the shape TemporaryName produces.
bool IsTemporaryName(const std::string& name)
{
    const std::size_t unique = kUniqueCharacters.size();
    if (name.size() < 1 + kTemporaryMark.size() + unique || name.front() != '.' ||
        name.compare(name.size() - unique - kTemporaryMark.size(), kTemporaryMark.size(), kTemporaryMark) != 0)
        return false;
    return std::all_of(name.end() - static_cast<std::ptrdiff_t>(unique), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The temporary file sits in the same folder as the target, so rename swaps it in as one step and
// readers see either the old content or the new, never a mix. Sync::No skips both fsyncs.
bool ReplaceFile(const std::string& path, std::string_view content, Sync sync)
{
    const std::string folder = FolderOf(path);
    const auto temporary = WriteTemporary(folder, NameOf(path), content, sync);
    if (!temporary)
        return false;
    if (::rename(temporary->c_str(), path.c_str()) != 0) {
        ::unlink(temporary->c_str());
        return false;
    }
    return sync == Sync::No || SyncFolder(folder);
}

enum class Link { Done, NameTaken, Failed };

// Gives the file a second name that must not exist yet, then drops the old
// name: a move that can never replace a file, on every file system.
Link MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    // RENAME_NOREPLACE refuses to overwrite. Where the file system or kernel answers EINVAL or
    // ENOSYS, link is used instead, which also fails with EEXIST when the target exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Link::Done;
    if (errno == EEXIST)
        return Link::NameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return Link::Failed;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? Link::NameTaken : Link::Failed;
    ::unlink(from.c_str());
    return Link::Done;
}

// Attempt 0 keeps the name as it is; attempt 3 turns "fis.txt" into "fis-3.txt". A leading dot
// does not count as an extension, so ".a" becomes ".a-3". The stem is cut so that stem plus suffix
// fits NAME_MAX.
std::string FreeName(const std::string& name, int attempt)
{
    if (attempt == 0)
        return name;
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const std::string suffix = "-" + FormatInteger(attempt) + extension;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    return CutToBytes(stem, kLongestName - std::min(suffix.size(), kLongestName)) + suffix;
}

// Calls visit with the name of every entry of the folder but "." and "..".
template <typename Visit>
void ForEachName(const std::string& folder, Visit visit)
{
    // A folder that cannot be opened produces no calls at all.
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            visit(name);
    }
    ::closedir(d);
}

bool HasPrefix(const std::string& s, std::string_view prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Reads until end of file, retrying on EINTR. An open or read error gives nothing, while an empty
// file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// Both the temporary file and the folder are fsynced before this returns true.
bool WriteFileDurably(const std::string& path, std::string_view content)
{
    return ReplaceFile(path, content, Sync::Yes);
}

// The content is handed to the kernel with write and renamed into place, but nothing is fsynced.
bool WriteFileFlushed(const std::string& path, std::string_view content)
{
    return ReplaceFile(path, content, Sync::No);
}

// "." + name + ".tmp-XXXXXX". The name is cut by 12 bytes below NAME_MAX so the whole template
// still fits, and the leading dot keeps it out of ListFiles.
std::string TemporaryName(const std::string& name)
{
    const std::size_t around = 1 + kTemporaryMark.size() + kUniqueCharacters.size();
    return "." + CutToBytes(name, kLongestName - around) + std::string(kTemporaryMark) + std::string(kUniqueCharacters);
}

// Deletes leftovers of writes that stopped between creating the temporary file and renaming it.
void RemoveStaleTemporaries(const std::string& folder)
{
    const std::string dir = WithSlash(folder);
    ForEachName(dir, [&](const std::string& name) {
        if (IsTemporaryName(name))
            ::unlink((dir + name).c_str());
    });
}

// The content is synced before the move, so the name only ever appears with complete content. If
// the name is taken, the temporary file is removed and NameTaken returned; nothing that already
// exists is changed.
NewFile CreateNewFile(const std::string& folder, const std::string& name, std::string_view content)
{
    const std::string dir = WithSlash(folder);
    const auto temporary = WriteTemporary(dir, name, content, Sync::Yes);
    if (!temporary)
        return NewFile::Failed;
    const Link moved = MoveWithoutReplacing(*temporary, dir + name);
    if (moved != Link::Done) {
        ::unlink(temporary->c_str());
        return moved == Link::NameTaken ? NewFile::NameTaken : NewFile::Failed;
    }
    return SyncFolder(dir) ? NewFile::Written : NewFile::Failed;
}

// Tries the file's own name, then name-1, name-2 and so on up to attempt 9999, never replacing a
// file. After a move, both the source and target folders are synced, and the final path is
// returned.
std::optional<std::string> MoveIntoFolder(const std::string& path, const std::string& folder)
{
    const std::string dir = WithSlash(folder);
    const std::string name = NameOf(path);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::string target = dir + FreeName(name, attempt);
        switch (MoveWithoutReplacing(path, target)) {
        case Link::Done:
            if (!SyncFolder(dir) || !SyncFolder(FolderOf(path)))
                return std::nullopt;
            return target;
        case Link::NameTaken:
            continue;
        case Link::Failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A file that is already missing counts as removed; the folder is still synced.
bool RemoveFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    return SyncFolder(FolderOf(path));
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every level of the path in turn. Starting the search at 1 skips the leading slash of an
// absolute path. mkdir errors are ignored, and the path with its slash is returned either way.
std::string vrkGetFolderCreate(const std::string& path)
{
    const std::string dir = WithSlash(path);
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
        ::mkdir(dir.substr(0, slash).c_str(), 0755);  // an existing part answers EEXIST, which is fine
    return dir;
}

// Skips names that start with a dot (temporary files among them) and anything that is not a
// regular file. The list is sorted oldest first by modification time, and by name when the times
// are equal.
std::vector<FolderEntry> ListFiles(const std::string& folder)
{
    std::vector<FolderEntry> files;
    const std::string dir = WithSlash(folder);
    ForEachName(dir, [&](const std::string& name) {
        struct stat st {};
        if (name.front() != '.' && ::stat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back({name, std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec),
                             static_cast<int64_t>(st.st_size)});
    });
    std::sort(files.begin(), files.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });
    return files;
}

// Sorts by the text before the trailing digits, then by how many digits there are: "/dev/ttyS2"
// has key ("/dev/ttyS", 1) and so comes before "/dev/ttyS10" with key ("/dev/ttyS", 2). Equal keys
// fall back to plain string order.
std::vector<std::string> ListSerialPorts(const std::string& devFolder)
{
    std::vector<std::string> ports;
    const std::string dir = WithSlash(devFolder);
    ForEachName(dir, [&](const std::string& name) {
        if (HasPrefix(name, "ttyS") || HasPrefix(name, "ttyUSB") || HasPrefix(name, "ttyACM"))
            ports.push_back(dir + name);
    });
    // By family, then by number: ttyS2 before ttyS10.
    const auto key = [](const std::string& port) {
        const std::size_t digits = port.find_last_not_of("0123456789") + 1;
        return std::make_pair(port.substr(0, digits), port.size() - digits);
    };
    std::sort(ports.begin(), ports.end(), [&](const std::string& a, const std::string& b) {
        const auto ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : a < b;
    });
    return ports;
}

}  // namespace vrk::fs
