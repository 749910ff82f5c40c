// kv-virtual-register: one or more register doubles on pseudo-terminals, for
// running the daemon against them by hand. Faults come from the command line
// and from lines on standard input; the journal goes out as JSON lines.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "fault_commands.h"
#include "register_model.h"
#include "virtual_register.h"

namespace {

using kv::VirtualRegister;

// One register's settings, collected while parsing argv. The shared timings and journal path are
// copied into options only when the registers are built, so their place on the command line does
// not matter.
struct Planned {
    bool named = false;  // by a --terminal of its own
    kv::RegisterOptions options;
    std::vector<std::string> faults;
    // Cleared by --no-model, in which case no model is installed for this register.
    bool model = true;
    kv::ModelOptions modelOptions;
};

// The fault list at the end comes from FaultCommandHelp, so it always matches the command table.
void PrintHelp()
{
    std::printf(
        "Usage: kv-virtual-register [OPTIONS]\n"
        "Plays one or more fiscal registers on pseudo-terminals. Point the daemon at the\n"
        "printed port (or at the --link path). TEST ONLY: the certificates come from the\n"
        "test authority, whose keys are public.\n"
        "\n"
        "Options after a --terminal apply to that register, those before the first\n"
        "--terminal to the first register; --journal and the four options in MS\n"
        "apply to all registers:\n"
        "  --terminal NUMBER     a register with this 12-character terminal number\n"
        "                        (QR... or QZ...); repeat for several. Default QR0000000001\n"
        "  --link PATH           a symbolic link at PATH naming the register's port\n"
        "  --certificate KIND    valid (default), foreign, expired or broken-signature\n"
        "  --fault \"COMMAND\"     a fault command (below), applied at start\n"
        "  --version-text TEXT   the version text of the register's replies\n"
        "  --answer-delay MS     time between the ACK and the answer (default 0)\n"
        "  --ack-wait MS         wait for the host's ACK of an answer (default 2000)\n"
        "  --frame-gap MS        quiet time that ends a broken frame (default 50)\n"
        "  --chunk-gap MS        pause between chunks of a chunked answer (default 20)\n"
        "  --journal PATH        where the journal's JSON lines go (default \"-\": stdout)\n"
        "  --no-model            answer every command \"00\" without data instead of from\n"
        "                        the register model (tables, receipts, Z reports, journal)\n"
        "  --card-approval N     status queries that report a card payment as awaiting\n"
        "                        the bank (4) before it is completed (5); default 0\n"
        "  --cashier-login       a sale receipt opens only with a cashier logged in\n"
        "  --help                this text\n"
        "\n"
        "Fault commands, also read from standard input while running, one a line, with\n"
        "an optional terminal number first to aim at one register (else all); \"quit\" ends:\n"
        "%s",
        kv::FaultCommandHelp().c_str());
}

// Parses the whole string as a non-negative int; a value too large for int fails inside
// from_chars. Unlike the count parser in the fault commands, it has no default and no million cap.
bool Count(const char* text, int& out)
{
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out >= 0;
}

// Used for the four timing options; out is written only after the whole text parses.
bool Milliseconds(const char* text, std::chrono::milliseconds& out)
{
    int value = 0;
    if (!Count(text, value))
        return false;
    out = std::chrono::milliseconds(value);
    return true;
}

// Maps the four --certificate words. Any other word leaves out unchanged and returns false, which
// main reports as a bad value.
bool Certificate(const std::string& text, kv::CertificateKind& out)
{
    if (text == "valid")
        out = kv::CertificateKind::Valid;
    else if (text == "foreign")
        out = kv::CertificateKind::Foreign;
    else if (text == "expired")
        out = kv::CertificateKind::Expired;
    else if (text == "broken-signature")
        out = kv::CertificateKind::BrokenSignature;
    else
        return false;
    return true;
}

// Applies a line of standard input; false when it asks to quit.
bool ApplyLine(std::vector<std::unique_ptr<VirtualRegister>>& registers, std::string line)
{
    // Also strips a CR, so input with CRLF line ends works; the caller has already cut off the
    // newline itself.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // Lines of only spaces or tabs are skipped instead of being reported as empty commands.
    if (line.find_first_not_of(" \t") == std::string::npos)
        return true;
    if (line == "quit")
        return false;
    std::string target;
    // A target is recognised only as 12 characters starting QR or QZ, then a space, then more
    // text. Example: "QR0000000001 busy 2" sends "busy 2" to that register alone.
    if (line.size() > 13 && (line.rfind("QR", 0) == 0 || line.rfind("QZ", 0) == 0) && line[12] == ' ') {
        target = line.substr(0, 12);
        line = line.substr(13);
    }
    bool matched = false;
    // Without a target, each register gets the command in turn.
    for (auto& reg : registers) {
        if (!target.empty() && reg->terminal() != target)
            continue;
        matched = true;
        std::string error;
        if (!kv::ApplyFaultCommand(*reg, line, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            // On the first failure the remaining registers are skipped; registers earlier in the
            // list have already applied the command.
            break;
        }
    }
    // Reachable only with a target that no register has, since main always builds at least one
    // register.
    if (!matched)
        std::fprintf(stderr, "no register %s\n", target.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Planned> planned;
    std::string journal = "-";
    kv::RegisterTimings timings;
    // Returns the register being configured, creating the first one on demand, so options given
    // before any --terminal land on it.
    auto current = [&]() -> Planned& {
        if (planned.empty())
            planned.emplace_back();
        return planned.back();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        // The two options without a value are handled before the value check below; every other
        // option consumes the next argument.
        if (arg == "--no-model") {
            current().model = false;
            continue;
        }
        if (arg == "--cashier-login") {
            current().modelOptions.cashierLoginRequired = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value (see --help)\n", arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--terminal") {
            // A --terminal names the last entry if it is still unnamed (it took options before the
            // first --terminal) and otherwise starts a new entry. Example: "--fault busy
            // --terminal QR0000000001 --terminal QR0000000002" gives two registers, and only the
            // first has the fault.
            if (planned.empty() || planned.back().named)
                planned.emplace_back();
            planned.back().named = true;
            planned.back().options.terminal = value;
        } else if (arg == "--link") {
            current().options.linkPath = value;
        } else if (arg == "--certificate") {
            ok = Certificate(value, current().options.certificate);
        } else if (arg == "--fault") {
            current().faults.push_back(value);
        } else if (arg == "--version-text") {
            current().options.versionText = value;
        } else if (arg == "--card-approval") {
            ok = Count(value, current().modelOptions.cardApprovalQueries);
        } else if (arg == "--journal") {
            journal = value;
        } else if (arg == "--answer-delay") {
            ok = Milliseconds(value, timings.answerDelay);
        } else if (arg == "--ack-wait") {
            ok = Milliseconds(value, timings.hostAckWait);
        } else if (arg == "--frame-gap") {
            ok = Milliseconds(value, timings.frameGap);
        } else if (arg == "--chunk-gap") {
            ok = Milliseconds(value, timings.chunkGap);
        } else {
            std::fprintf(stderr, "unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "bad value for %s: %s\n", arg.c_str(), value);
            return 2;
        }
    }
    // With no options at all there is still one register, with default settings.
    if (planned.empty())
        planned.emplace_back();
    // A second register at a link would quietly take it from the first.
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const std::string& link = planned[i].options.linkPath;
        // Each link is compared only with earlier entries, so each pair is checked once; empty
        // links are skipped.
        for (std::size_t j = 0; j < i && !link.empty(); ++j) {
            if (planned[j].options.linkPath == link) {
                std::fprintf(stderr, "--link %s is given to two registers\n", link.c_str());
                return 2;
            }
        }
    }

    // Signals are read from a descriptor, so every thread started below has them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // pthread_sigmask changes only the calling thread, and threads created later inherit its mask,
    // which is why this comes before every Start.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    // models holds the shared model handles for the whole run, alongside the registers they were
    // installed on.
    std::vector<std::unique_ptr<VirtualRegister>> registers;
    std::vector<std::shared_ptr<kv::RegisterModel>> models;
    // For each register the order is: copy the shared settings, build it, install the model, apply
    // its --fault commands, then Start. A bad fault command exits with 2 before Start is reached;
    // a failed Start exits with 1.
    for (Planned& p : planned) {
        p.options.timings = timings;
        p.options.journalPath = journal;
        p.options.journalInMemory = false;
        auto reg = std::make_unique<VirtualRegister>(p.options);
        if (p.model)
            models.push_back(kv::InstallStandardModel(*reg, p.modelOptions));
        for (const std::string& f : p.faults) {
            std::string error;
            if (!kv::ApplyFaultCommand(*reg, f, error)) {
                std::fprintf(stderr, "--fault \"%s\": %s\n", f.c_str(), error.c_str());
                return 2;
            }
        }
        std::string error;
        if (!reg->Start(&error)) {
            std::fprintf(stderr, "%s: %s\n", p.options.terminal.c_str(), error.c_str());
            return 1;
        }
        // Written to stderr, which leaves stdout to the journal's JSON lines when the journal path
        // is "-".
        std::fprintf(stderr, "%s on %s", reg->terminal().c_str(), reg->slavePath().c_str());
        if (reg->portPath() != reg->slavePath())
            std::fprintf(stderr, " (link %s)", reg->portPath().c_str());
        std::fprintf(stderr, "\n");
        registers.push_back(std::move(reg));
    }

    bool readInput = true;
    std::string pending;
    for (;;) {
        // After end of input the stdin entry asks for no events, so the signal descriptor is the
        // only one polled for input.
        pollfd p[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, static_cast<short>(readInput ? POLLIN : 0), 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (poll(p, 2, -1) < 0)
            continue;
        // Checked before input, so SIGINT or SIGTERM ends the run even while input is waiting.
        if (p[0].revents & POLLIN)
            break;
        if (!(p[1].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[1024];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            readInput = false;  // end of input: run on until a signal
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        bool quit = false;
        // Only complete lines are applied; bytes after the last newline stay in pending until a
        // later read. Example: reads of "busy 1\nsp" and then "eak\n" apply "busy 1" first and
        // "speak" after the second read.
        for (std::size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
            quit = !ApplyLine(registers, pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        // A quit drops any lines still buffered behind it.
        if (quit)
            break;
    }
    // Reached on either way out of the loop, a signal or quit, so every started register is
    // stopped.
    for (auto& reg : registers)
        reg->Stop();
    return 0;
}
