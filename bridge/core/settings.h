// Ayar.ini beside the program: read at start; every change read from the
// file, made to its one key and written back at once, so the file's other
// lines and what another hand added meanwhile stay. Handed to the system, not
// synced: it holds no outcome of a sale.
#pragma once

#include <string>
#include <string_view>

#include "ini_text.h"

namespace vrk {

inline constexpr std::string_view kSettingsFileName = "Ayar.ini";

// Sections, keys and defaults of Ayar.ini.
namespace ayar {
inline constexpr std::string_view kDevice = "Device";
inline constexpr std::string_view kGenel = "Genel";
inline constexpr std::string_view kTerminalKey = "eQRKodu";
inline constexpr std::string_view kPortKey = "cbPort";
inline constexpr std::string_view kLastReceiptKey = "Son Fiş No";
inline constexpr std::string_view kBalanceKey = "ceAraToplam";
inline constexpr std::string_view kDefaultTerminal = "QR0000124707";
inline constexpr std::string_view kDefaultPort = "/dev/ttyUSB0";
}  // namespace ayar

class Settings {
public:
    // A missing or unreadable file gives the defaults; the first write creates it.
    explicit Settings(std::string path);

    std::string vrkAyarGetir(std::string_view key, std::string_view defaultValue, std::string_view section) const;
    // False when the file could not be written; the value is kept in memory all the same.
    bool vrkAyarKaydet(std::string_view key, std::string_view value, std::string_view section);

private:
    std::string path_;
    IniText ini_;
};

}  // namespace vrk
