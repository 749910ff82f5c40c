// The few file and folder functions of the bridge, on POSIX: durable writes,
// moves that never replace a file, folder listing and creation, serial
// device names. Paths are UTF-8 texts; folders end with '/'.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::fs {

std::optional<std::string> ReadFile(const std::string& path);

// Writes a hidden temporary file beside path, syncs it, renames it over path
// and syncs the folder, so path holds either the old or the new content.
bool WriteFileDurably(const std::string& path, std::string_view content);
// The same without the syncs: path holds the old or the new content, which
// the system writes to the disk in its own time.
bool WriteFileFlushed(const std::string& path, std::string_view content);

// The hidden temporary name a file is written through: "." + name + ".tmp-"
// and six characters that make it unique (XXXXXX here), the name cut so that
// the whole fits a file name.
std::string TemporaryName(const std::string& name);
// Removes what a killed program left of its temporary files in the folder.
void RemoveStaleTemporaries(const std::string& folder);

// Writes content under name in folder only when no file of that name exists
// there (no other writer can come between).
enum class NewFile { Written, NameTaken, Failed };
NewFile CreateNewFile(const std::string& folder, const std::string& name, std::string_view content);

// Moves a file into a folder under its own name, or under the first free name
// "stem-1.ext", "stem-2.ext", ... when that is taken (the stem cut so that the
// name still fits); never replaces a file. The new path, or nothing when the
// move failed.
std::optional<std::string> MoveIntoFolder(const std::string& path, const std::string& folder);

bool RemoveFile(const std::string& path);
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

// Creates the folder with every missing parent; the path with a trailing '/'.
std::string vrkGetFolderCreate(const std::string& path);

struct FolderEntry {
    std::string name;
    std::chrono::nanoseconds modified{0};  // since the epoch
    int64_t size = 0;                      // bytes
};
// Regular files at the top level of the folder, oldest first (then by name).
// Hidden names (a leading dot) are the bridge's own files and are left out.
std::vector<FolderEntry> ListFiles(const std::string& folder);

// Serial devices present in devFolder: ttyS*, ttyUSB*, ttyACM*, as full paths, sorted.
std::vector<std::string> ListSerialPorts(const std::string& devFolder = "/dev/");

}  // namespace vrk::fs
