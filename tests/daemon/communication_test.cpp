// The serial port layer on pseudo-terminals: raw bytes both ways, failures, waits, unplugged ports.
#include "communication.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "fake_environment.h"
#include "pty_pair.h"

namespace {

// Counts the entries of /proc/self/fd; the count includes the directory's own handle and the dot
// entries, but tests only compare two counts, so those cancel. Gives 0 if the directory cannot be
// opened.
int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            ++n;
        ::closedir(d);
    }
    return n;
}

TEST(SerialPort, EveryByteValuePassesUnchangedBothWays)
{
    kvtest::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    kvtest::FakeEnvironment env;
    int fd = kv::kNoPort;
    // Gives 0 on success and stores the new handle in fd.
    ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, fd), 0);

    std::vector<uint8_t> all(256);
    for (int b = 0; b < 256; ++b)
        all[static_cast<std::size_t>(b)] = static_cast<uint8_t>(b);

    // All 256 byte values, control bytes included, must arrive unchanged, so the line may not
    // translate or strip anything.
    EXPECT_EQ(kv::serialWrite(all.data(), all.size(), fd, env), 0);
    EXPECT_EQ(pty.Receive(all.size()), all);

    pty.Send(all);
    std::vector<uint8_t> got(4096);
    std::size_t count = 0;
    // The buffer is larger than what was sent: the read returns 0 with count set to the 256 bytes
    // that were waiting.
    EXPECT_EQ(kv::serialRead(got.data(), got.size(), count, fd, 100, env), 0);
    got.resize(count);
    EXPECT_EQ(got, all);
    kv::CloseSerialCommunication(fd);
}

TEST(SerialPort, LineIsRaw8N1At115200WithoutFlowControl)
{
    kvtest::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    int fd = kv::kNoPort;
    // Asked for 9600, the port is still set to 115200.
    ASSERT_EQ(kv::SerialCommunication(pty.path(), 9600, fd), 0);  // the argument is only traced
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // The handle is closed on exec, so it does not pass into child processes.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    kv::CloseSerialCommunication(fd);
}

TEST(SerialPort, FailuresGive256AndLeaveNothingOpen)
{
    char file[] = "/tmp/kv_serial_XXXXXX";
    const int tmp = ::mkstemp(file);
    ASSERT_GE(tmp, 0);
    ::close(tmp);

    // A missing device, /dev/null (not a terminal), a regular file and an empty path all fail the
    // same way.
    for (const std::string& path : {std::string("/dev/kv-no-such-port"), std::string("/dev/null"), std::string(file), std::string()}) {
        const int before = OpenDescriptors();
        // A marker value: any change would show that the failed open wrote the handle.
        int fd = 12345;
        EXPECT_EQ(kv::SerialCommunication(path, kv::kLineBaudRate, fd), kv::kPortOpenFailed) << path;
        EXPECT_EQ(fd, 12345) << "handle untouched: " << path;
        EXPECT_EQ(OpenDescriptors(), before) << path;
    }
    ::unlink(file);
}

TEST(SerialPort, PortHeldElsewhereIsRefusedUntilReleased)
{
    kvtest::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    int first = kv::kNoPort;
    ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, first), 0);

    // While the first handle is open, a second open of the same path is refused, sets no handle
    // and leaves no descriptor behind; after the close it succeeds.
    const int before = OpenDescriptors();
    int second = kv::kNoPort;
    EXPECT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, second), kv::kPortOpenFailed);
    EXPECT_EQ(second, kv::kNoPort);
    EXPECT_EQ(OpenDescriptors(), before);

    kv::CloseSerialCommunication(first);
    EXPECT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, second), 0);
    kv::CloseSerialCommunication(second);
}

TEST(SerialPort, ReadWaitsInPollStepsOfTheEnvironment)
{
    kvtest::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    int fd = kv::kNoPort;
    ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, fd), 0);
    uint8_t buf[16];

    const struct {
        int timeoutMs;
        long sleeps;
    } cases[] = {{0, 0}, {9, 0}, {10, 1}, {2000, 200}, {5000, 500}};
    for (const auto& c : cases) {
        kvtest::FakeEnvironment env;
        std::size_t count = 99;
        EXPECT_EQ(kv::serialRead(buf, sizeof buf, count, fd, c.timeoutMs, env), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(env.sleeps(), c.sleeps) << c.timeoutMs;
        EXPECT_EQ(env.sleptMs(), c.sleeps * 10) << c.timeoutMs;
    }

    // Bytes that arrive during the wait end it at once.
    kvtest::FakeEnvironment env;
    // A byte sent during the third sleep ends the wait right after it, with count 1 and no fourth
    // sleep.
    env.onSleep = [&] {
        if (env.sleeps() == 3)
            pty.Send({0x06});
    };
    std::size_t count = 0;
    kv::serialRead(buf, sizeof buf, count, fd, 2000, env);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(env.sleeps(), 3);
    kv::CloseSerialCommunication(fd);
}

TEST(SerialPort, ReadStopsAtTheRequestedCount)
{
    kvtest::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    kvtest::FakeEnvironment env;
    int fd = kv::kNoPort;
    ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, fd), 0);
    // Four bytes wait; a read limited to one takes only the 0x02, and the next read of up to four
    // gets the three left.
    pty.Send({0x02, 0x00, 0x30, 0x51});
    uint8_t buf[4] = {};
    std::size_t count = 0;
    kv::serialRead(buf, 1, count, fd, 100, env);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buf[0], 0x02);
    kv::serialRead(buf, 4, count, fd, 100, env);
    EXPECT_EQ(count, 3u);
    kv::CloseSerialCommunication(fd);
}

TEST(SerialPort, UnpluggedPortReadsNothing)
{
    kvtest::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    kvtest::FakeEnvironment env;
    int fd = kv::kNoPort;
    ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, fd), 0);
    // Closing the master hangs up the slave side: the read returns at once with nothing and no
    // sleep, and a write fails with 1.
    pty.CloseMaster();  // the adapter is gone: hang-up on our side
    uint8_t buf[16];
    std::size_t count = 99;
    EXPECT_EQ(kv::serialRead(buf, sizeof buf, count, fd, 2000, env), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(env.sleeps(), 0) << "a hang-up is not waited out";
    EXPECT_EQ(kv::serialWrite(buf, 1, fd, env), 1);
    kv::CloseSerialCommunication(fd);
}

TEST(SerialPort, WriteThatCannotFinishInTimeFails)
{
    kvtest::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // No time per byte and 5 ms in all: a 1 MiB write into a pty nobody reads cannot finish, so it
    // gives 1; a write to kNoPort fails the same way.
    kv::DaemonTimings t = kvtest::FastTimings();
    t.writePerByte = kv::Milliseconds{0};
    t.writeConstant = kv::Milliseconds{5};
    kvtest::FakeEnvironment env(t);
    int fd = kv::kNoPort;
    ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, fd), 0);
    // Nobody reads the master: the pty fills up and the write cannot finish.
    std::vector<uint8_t> big(1 << 20, 0x55);
    EXPECT_EQ(kv::serialWrite(big.data(), big.size(), fd, env), 1);
    EXPECT_EQ(kv::serialWrite(big.data(), 1, kv::kNoPort, env), 1);
    kv::CloseSerialCommunication(fd);
}

}  // namespace
