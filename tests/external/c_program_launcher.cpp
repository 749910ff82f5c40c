// Runs a C test program of the JSON command interface against two virtual
// registers: starts the registers, then the program with their ports
//
//   program PORT1 PORT2 CONTROL_FD DONE_FD
//
// and applies the lines the program writes to CONTROL_FD, each a terminal
// number and a fault command of the virtual register ("QR0000000002
// unsolicited FF8E02"), until the program ends. Each line is answered on
// DONE_FD with "done" once applied (for "unsolicited": once the frame is on
// the line) or "failed". The program's exit status is the launcher's. Keeping the registers here keeps the program itself plain C on
// the public header and the shared library.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fault_commands.h"
#include "virtual_register.h"

namespace {

constexpr const char* kTerminals[] = {"QR0000000001", "QR0000000002"};
constexpr auto kProgramTimeLimit = std::chrono::seconds(120);
constexpr auto kFrameWrittenWait = std::chrono::seconds(5);

bool Apply(std::vector<std::unique_ptr<kv::VirtualRegister>>& registers, const std::string& line)
{
    const std::size_t space = line.find(' ');
    const std::string terminal = line.substr(0, space);
    for (auto& reg : registers) {
        if (reg->terminal() != terminal)
            continue;
        const std::string command = space == std::string::npos ? std::string() : line.substr(space + 1);
        const std::size_t journalSize = reg->journal().Size();
        std::string error;
        if (!kv::ApplyFaultCommand(*reg, command, error)) {
            std::fprintf(stderr, "launcher: cannot apply \"%s\": %s\n", line.c_str(), error.c_str());
            return false;
        }
        if (command.rfind("unsolicited", 0) == 0)
            return reg->journal()
                .WaitFor(kv::RegisterJournal::Is(kv::JournalEvent::Unsolicited), kFrameWrittenWait, journalSize)
                .has_value();
        return true;
    }
    std::fprintf(stderr, "launcher: no register for \"%s\"\n", line.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s C_TEST_PROGRAM\n", argv[0]);
        return 2;
    }
    std::vector<std::unique_ptr<kv::VirtualRegister>> registers;
    for (const char* terminal : kTerminals) {
        kv::RegisterOptions options;
        options.terminal = terminal;
        auto reg = std::make_unique<kv::VirtualRegister>(options);
        std::string error;
        if (!reg->Start(&error)) {
            std::fprintf(stderr, "launcher: register %s: %s\n", terminal, error.c_str());
            return 1;
        }
        registers.push_back(std::move(reg));
    }

    int control[2], done[2];
    if (pipe2(control, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0) {
        std::perror("launcher: pipe");
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("launcher: fork");
        return 1;
    }
    if (child == 0) {
        // Copies without close-on-exec.
        const std::string controlFd = std::to_string(dup(control[1]));
        const std::string doneFd = std::to_string(dup(done[0]));
        execl(argv[1], argv[1], registers[0]->portPath().c_str(), registers[1]->portPath().c_str(), controlFd.c_str(),
              doneFd.c_str(), static_cast<char*>(nullptr));
        std::perror("launcher: exec");
        _exit(127);
    }
    close(control[1]);
    close(done[0]);

    // Lines until the program closes its end (it ends), or the time limit.
    const auto deadline = std::chrono::steady_clock::now() + kProgramTimeLimit;
    std::string pending;
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{control[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(control[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const char* answer = Apply(registers, pending.substr(0, end)) ? "done\n" : "failed\n";
            if (write(done[1], answer, std::strlen(answer)) < 0)
                std::perror("launcher: answer");
            pending.erase(0, end + 1);
        }
    }
    if (timedOut) {
        std::fprintf(stderr, "launcher: the program did not end within %lld s\n",
                     static_cast<long long>(kProgramTimeLimit.count()));
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(control[0]);
    close(done[1]);
    for (auto& reg : registers)
        reg->Stop();
    if (timedOut)
        return 1;
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "launcher: the program died of signal %d\n", WTERMSIG(status));
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
