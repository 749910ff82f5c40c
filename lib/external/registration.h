// registration_request: the JSON text with which terminals and serial ports
// are registered, added at run time or removed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class KvDaemon;

constexpr const char* kClientApiVersion = "1.0.0.28";
// Result of a registration that left a terminal unregistered.
constexpr int kRegistrationRefused = -1;
// The most terminals the daemon holds; it leaves any further one unregistered.
constexpr std::size_t kMostRegisteredTerminals = 64;

struct Registration {
    bool hasTerminals = false;
    std::vector<std::string> terminals;
    bool hasPorts = false;
    std::vector<std::string> ports;
};

// What a registration takes: a terminal number of 12 printable ASCII
// characters without quotes or backslashes (IsTerminalNumber), and a port
// name of at least one character, in UTF-8, without a zero character.
// Callers that build registrations check their parts with these, so that no
// part of theirs gets a whole registration refused.
bool IsRegistrableTerminal(std::string_view terminal);
bool IsRegistrablePort(std::string_view port);

// A JSON object (valid UTF-8, any member order and white space) whose
// "terminals" and "ports", each optional, are arrays of texts that pass the
// two checks above. Anything else, NULL included, gives nothing: a text is
// taken whole or not at all. Throws std::bad_alloc when memory runs out.
std::optional<Registration> ParseRegistration(const char* text);

// Sets the daemon's client version text, under listLock.
void SetClientApiVersion(KvDaemon& daemon);

// Appends each port the daemon does not list yet, in order, under listLock;
// one already listed is skipped with "already exist" on standard output.
void AddPorts(KvDaemon& daemon, const std::vector<std::string>& ports);

}  // namespace kv
