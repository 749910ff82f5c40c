// The words with which an operator scripts the register's faults, on the
// command line (--fault "busy 2") or as lines on standard input:
//
//   busy N | nack N | silence | silence-after N | speak
//   no-ack [N] | ack-with-answer [N] | chunks SIZE [N] | split-after-etx [N]
//   garbage HEX | stray-stx [LEN] | duplicate [N] | stale-pon [N] | bad-hmac [N] | no-hmac [N]
//   code TYPE CODE (CODE "-" clears) | echo-error CODE [N] | init-error CODE [N]
//   key-error CODE [N] | close-error [CODE] [N] | bad-key-signature [N]
//   forget | restart-session | unsolicited TAG [CODE] | raw HEX | clear
#pragma once

#include <string>
#include <string_view>

namespace kv {

class VirtualRegister;

// Applies one command to the register; false with a reason in error for an
// unknown word or bad arguments (nothing is applied then).
bool ApplyFaultCommand(VirtualRegister& reg, std::string_view line, std::string& error);

// The command words and what they do, one per line, for --help.
std::string FaultCommandHelp();

}  // namespace kv
