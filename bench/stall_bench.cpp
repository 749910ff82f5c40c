// The stall case: four virtual registers on pseudo-terminals, the daemon's
// own threads with the production timings, and one thread for each of three
// registers sending commands through KV_External_SendCommand for ten seconds.
//
//   BM_StallCase/0   all four registers healthy
//   BM_StallCase/1   the fourth switched off (silent: it hears everything and
//                    says nothing), so the connection thread keeps probing its
//                    port and waits out the port's time-outs each time
//
// Counters: the three healthy registers' commands per second together, and a
// command's latency (median, 99th percentile, worst) in milliseconds.
// KV_External_SendCommand runs one command at a time in the whole process, so
// the three threads share one stream of commands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KvExternalEasy.h"
#include "kv_daemon.h"
#include "latency_figures.h"
#include "message_router.h"
#include "virtual_register.h"

namespace {

using kvbench::Percentile;
using Clock = std::chrono::steady_clock;

constexpr int kRegisters = 4;
constexpr int kCommanded = 3;  // the first three; the fourth is the one switched off
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr auto kPairingWait = std::chrono::seconds(60);

std::string Terminal(int i)
{
    return "QR00000000" + std::to_string(10 * (i + 1) + 1);  // QR0000000011 ... QR0000000041
}

kv::RegisterAnswer HeaderLine(const kv::RegisterCommand&)
{
    std::vector<uint8_t> plain = {0x01, 'B', 'E', 'N', 'C', 'H'};
    plain.resize(33, 0);
    plain.push_back(0x01);
    return kv::RegisterAnswer{kv::ResponseCode::Ok, 0xDFE124, plain, true, {}};
}

bool WaitForPaired(const std::vector<std::string>& terminals)
{
    const auto deadline = Clock::now() + kPairingWait;
    for (;;) {
        const bool all = std::all_of(terminals.begin(), terminals.end(), [](const std::string& t) {
            return KV_External_GetDeviceStatus(t.c_str()) == 4;
        });
        if (all)
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BM_StallCase(benchmark::State& state)
{
    const bool oneSilent = state.range(0) != 0;
    std::vector<std::unique_ptr<kv::VirtualRegister>> registers;  // outlive the daemon
    kv::KvDaemon daemon;                                            // production environment
    for (int i = 0; i < kRegisters; ++i) {
        kv::RegisterOptions options;
        options.terminal = Terminal(i);
        options.journalInMemory = false;
        auto reg = std::make_unique<kv::VirtualRegister>(options);
        reg->SetAnswerHook(kv::CommandType::ReadHeaderLine, &HeaderLine);
        if (oneSilent && i == kRegisters - 1)
            reg->faults().Silence();
        if (!reg->Start()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        {
            std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
            daemon.portNames.push_back(reg->portPath());
        }
        daemon.addDevice(Terminal(i));
        registers.push_back(std::move(reg));
    }
    kv::KvIPC_BindDaemon(&daemon);
    daemon.createThreads();
    std::vector<std::string> pairing;
    for (int i = 0; i < (oneSilent ? kCommanded : kRegisters); ++i)
        pairing.push_back(Terminal(i));
    if (!WaitForPaired(pairing)) {
        kv::KvIPC_BindDaemon(nullptr);
        state.SkipWithError("registers not paired");
        return;
    }

    std::mutex mutex;
    std::vector<double> millis;
    std::atomic<long> failed{0};
    for (auto _ : state) {
        const auto end = Clock::now() + kMeasured;
        std::vector<std::thread> threads;
        for (int i = 0; i < kCommanded; ++i) {
            threads.emplace_back([&, i] {
                const std::string terminal = Terminal(i);
                read_header_line_args args{1};
                char reply[2048];
                std::vector<double> own;
                while (Clock::now() < end) {
                    const auto start = Clock::now();
                    const int n =
                        KV_External_SendCommand(terminal.c_str(), kv::ToUnderlying(kv::CommandType::ReadHeaderLine),
                                                &args, reply, sizeof reply, 10000);
                    own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (n <= 0 || std::string(reply).find("\"status\":0,") == std::string::npos)
                        ++failed;
                }
                std::lock_guard<std::mutex> lock(mutex);
                millis.insert(millis.end(), own.begin(), own.end());
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    kv::KvIPC_BindDaemon(nullptr);

    std::sort(millis.begin(), millis.end());
    const double seconds = std::chrono::duration<double>(kMeasured).count();
    state.counters["commands_per_s"] = static_cast<double>(millis.size() - static_cast<std::size_t>(failed)) / seconds;
    state.counters["failed"] = static_cast<double>(failed.load());
    state.counters["p50_ms"] = Percentile(millis, 0.50);
    state.counters["p99_ms"] = Percentile(millis, 0.99);
    state.counters["max_ms"] = millis.empty() ? 0 : millis.back();
}
BENCHMARK(BM_StallCase)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
