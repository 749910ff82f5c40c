// Ayar.ini beside the program.
#include "settings.h"

#include "file_system.h"

namespace vrk {

Settings::Settings(std::string path) : path_(std::move(path))
{
    // Only a file that reads is parsed; otherwise every lookup yields the caller's default.
    if (const auto bytes = fs::ReadFile(path_))
        ini_ = IniText::Parse(*bytes);
}

std::string Settings::vrkAyarGetir(std::string_view key, std::string_view defaultValue, std::string_view section) const
{
    return ini_.Value(section, key).value_or(std::string(defaultValue));
}

bool Settings::vrkAyarKaydet(std::string_view key, std::string_view value, std::string_view section)
{
    // Rereading first keeps keys written to the file meanwhile; when the read fails, the in-memory
    // copy is what gets written.
    if (const auto bytes = fs::ReadFile(path_))
        ini_ = IniText::Parse(*bytes);
    ini_.SetValue(section, key, value);
    return fs::WriteFileFlushed(path_, ini_.Serialize());
}

}  // namespace vrk
