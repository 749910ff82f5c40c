// registration_request: the JSON text with which terminals and serial ports
// are registered, added at run time or removed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv {

class KvDaemon;

constexpr const char* kClientApiVersion = "1.0.0.28";
// Result of a registration that left a terminal unregistered.
constexpr int kRegistrationRefused = -1;

struct Registration {
    bool hasTerminals = false;
    std::vector<std::string> terminals;
    bool hasPorts = false;
    std::vector<std::string> ports;
};

// A JSON object (valid UTF-8, any member order and white space) whose
// "terminals" and "ports", each optional, are arrays of texts; every terminal
// number is one (IsTerminalNumber) and every port name has at least one
// character and no zero character. Anything else, NULL included, gives
// nothing: a text is taken whole or not at all.
std::optional<Registration> ParseRegistration(const char* text);

// Sets the daemon's client version text, under listLock.
void SetClientApiVersion(KvDaemon& daemon);

// Appends each port the daemon does not list yet, in order, under listLock;
// one already listed is skipped with "already exist" on standard output.
void AddPorts(KvDaemon& daemon, const std::vector<std::string>& ports);

}  // namespace kv
