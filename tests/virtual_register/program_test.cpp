// The program kv-virtual-register as a person runs it: several registers in
// one process and several processes at once, options aimed at one register,
// faults typed on standard input, the journal file, and both ways to end it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "host_side.h"

extern char** environ;

namespace kvtest {
namespace {

constexpr auto kStartWait = 20s;

// A running kv-virtual-register with pipes to its standard input and from its
// standard error; killed if a test leaves it running.
class Program {
public:
    explicit Program(std::vector<std::string> args)
    {
        int in[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        args.insert(args.begin(), KV_VIRTUAL_REGISTER_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(err[1]);
        input_ = in[1];
        errors_ = err[0];
    }
    ~Program()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        if (errors_ >= 0)
            ::close(errors_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }

    // Standard error until it holds n lines naming a port, or the wait is over.
    std::string WaitForPorts(std::size_t n)
    {
        const auto deadline = std::chrono::steady_clock::now() + kStartWait;
        while (Count(" on /dev/pts/") < n && ReadSome(deadline) == Reading::More) {
        }
        return text_;
    }

    void Type(const std::string& line)
    {
        ASSERT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    void CloseInput()
    {
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
    }
    void Signal(int signal) { ::kill(pid_, signal); }

    // The exit status once it ended (its standard error closes then), -1 for
    // a death by signal; killed, -2, when it does not end in time.
    int Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + kStartWait;
        Reading r;
        while ((r = ReadSome(deadline)) == Reading::More) {
        }
        if (r != Reading::Ended)
            ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (r != Reading::Ended)
            return -2;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    enum class Reading { More, Ended, TimedOut };
    // Reads what standard error has by the deadline.
    Reading ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{errors_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return Reading::TimedOut;
        char buffer[512];
        const ssize_t got = ::read(errors_, buffer, sizeof buffer);
        if (got <= 0)
            return Reading::Ended;
        text_.append(buffer, static_cast<std::size_t>(got));
        return Reading::More;
    }

    std::size_t Count(const std::string& part) const
    {
        std::size_t n = 0;
        for (std::size_t at = text_.find(part); at != std::string::npos; at = text_.find(part, at + 1))
            ++n;
        return n;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int errors_ = -1;
    std::string text_;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "kv_vr_program_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern + "/";
    }
    void TearDown() override
    {
        for (const char* name : {"a1", "a2", "b1", "journal"})
            ::unlink((dir + name).c_str());
        ::rmdir(dir.c_str());
    }

    bool Exists(const std::string& name) const
    {
        struct stat st{};
        return ::lstat((dir + name).c_str(), &st) == 0;
    }

    // The register behind the link answers an echo with its own terminal number.
    static void AnswersAsItself(const std::string& path, const std::string& terminal)
    {
        HostLine line(path);
        ASSERT_TRUE(line.ok()) << path;
        HostSide host(line, terminal);
        const auto echo = host.Echo(1);
        ASSERT_TRUE(echo) << terminal;
        EXPECT_EQ(std::string(echo->head.terminal, 12), terminal);
    }

    std::string dir;
};

TEST_F(ProgramTest, SeveralRegistersInSeveralProcessesAnswerEachAsItself)
{
    // Options before the first --terminal belong to that register; "busy 1" only to the second.
    Program a({"--link", dir + "a1", "--terminal", "QR0000000001", "--terminal", "QR0000000002", "--link",
               dir + "a2", "--fault", "busy 1", "--journal", dir + "journal"});
    Program b({"--terminal", "QZ0000000003", "--link", dir + "b1", "--journal", "/dev/null"});
    ASSERT_TRUE(a.started() && b.started());
    const std::string started = a.WaitForPorts(2);
    ASSERT_NE(started.find("QR0000000001 on /dev/pts/"), std::string::npos) << started;
    ASSERT_NE(started.find("QR0000000002 on /dev/pts/"), std::string::npos) << started;
    EXPECT_EQ(started.find("QR0000000001", started.find("QR0000000001") + 1), std::string::npos)
        << "one register per --terminal: " << started;
    ASSERT_NE(b.WaitForPorts(1).find("QZ0000000003 on /dev/pts/"), std::string::npos);

    AnswersAsItself(dir + "a1", "QR0000000001");
    AnswersAsItself(dir + "b1", "QZ0000000003");
    {
        HostLine line(dir + "a2");
        HostSide host(line, "QR0000000002");
        line.WriteFrame(host.EchoMessage(1));
        EXPECT_EQ(line.Read(1), Bytes{0x16}) << "the fault given after its --terminal";
    }
    AnswersAsItself(dir + "a2", "QR0000000002");

    // A fault typed for one register; the raw bytes typed after it prove it was taken.
    {
        HostLine line(dir + "a1");
        a.Type("QR0000000001 busy 1\nQR0000000001 raw 7E\n");
        EXPECT_EQ(line.Read(1), Bytes{0x7E});
        HostSide host(line, "QR0000000001");
        line.WriteFrame(host.EchoMessage(2));
        EXPECT_EQ(line.Read(1), Bytes{0x16});
    }

    a.Type("quit\n");
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_FALSE(Exists("a1") || Exists("a2")) << "links go with their registers";
    b.CloseInput();  // without input it runs on until a signal
    EXPECT_TRUE(Exists("b1"));
    AnswersAsItself(dir + "b1", "QZ0000000003");
    b.Signal(SIGTERM);
    EXPECT_EQ(b.Wait(), 0);
    EXPECT_FALSE(Exists("b1"));

    std::ifstream file(dir + "journal");
    std::stringstream journal;
    journal << file.rdbuf();
    EXPECT_NE(journal.str().find("{\"terminal\":\"QR0000000001\",\"seq\":1,\"event\":\"request\",\"message\":\"echo\""),
              std::string::npos)
        << journal.str();
    EXPECT_NE(journal.str().find("{\"terminal\":\"QR0000000002\",\"seq\":1,\"event\":\"busy\""), std::string::npos)
        << journal.str();
}

TEST_F(ProgramTest, RefusesWhatItCannotRun)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"--terminal"},
        {"--certificate", "stolen"},
        {"--answer-delay", "-5"},
        {"--fault", "fly"},
        {"--terminal", "QR01"},
        {"--terminal", "QR0000000001", "--link", dir + "a1", "--terminal", "QR0000000002", "--link", dir + "a1"},
    };
    for (const auto& args : cases) {
        Program p(args);
        ASSERT_TRUE(p.started());
        p.CloseInput();
        EXPECT_NE(p.Wait(), 0) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(Exists("a1"));
    }
}

}  // namespace
}  // namespace kvtest
