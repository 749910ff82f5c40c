// The command lock's hand-over: N threads (1, 4, 16), each reading a header
// line through the easy API (KV_get_header_line) from a virtual register of
// its own, over and over for five seconds. Every register answers 20 ms after
// its ACK, a real line's pace. The easy API and the JSON interface run one
// command at a time in the whole process, so the threads share one stream of
// commands; a fair hand-over gives each thread its share of it and bounds a
// call by the N commands ahead of it and its own.
//
//   BM_CommandShare/N   N threads, N registers
//
// Counters:
//   commands_per_s     all threads together
//   share_min/max      the fewest and the most commands of one thread over
//                      the mean (1: its fair share)
//   p99_ms, max_ms     a call's time (its wait for the lock and its command)
//   command_ms         one command's time: the run over the commands, as they
//                      run one at a time
//   max_in_turns       max_ms over N x command_ms: the worst call in rounds of
//                      all N threads
//   overtaken          the most calls asked for after one call and answered
//                      before it (0: first come, first served); unlike the
//                      times, it does not move with the machine's load
//   failed             calls that did not succeed
//
// The registers and the service are set up once for the largest N (pairing
// sixteen takes a while) and the smaller runs use the first N of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "KvExternalEasy.h"
#include "latency_figures.h"
#include "register_model.h"
#include "virtual_register.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMostThreads = 16;
constexpr auto kAnswerDelay = std::chrono::milliseconds(20);
constexpr auto kMeasured = std::chrono::seconds(5);
constexpr auto kPairingWait = std::chrono::seconds(120);

// The service with its registers, set up on first use and kept to the end
// (the daemon's threads use them until the process ends).
class ShareWorld {
public:
    static ShareWorld* Get()
    {
        static ShareWorld* world = [] {
            auto* w = new ShareWorld();
            w->ready_ = w->Start();
            return w;
        }();
        return world;
    }

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    const std::string& terminal(int i) const { return terminals_[static_cast<std::size_t>(i)]; }

private:
    bool Start()
    {
        for (int i = 0; i < kMostThreads; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "QR%09d1", i + 1);  // each its own checksum
            kv::RegisterOptions options;
            options.terminal = number;
            options.journalInMemory = false;
            options.timings.answerDelay = kAnswerDelay;
            auto reg = std::make_unique<kv::VirtualRegister>(options);
            if (!reg->Start(&error_))
                return false;
            kv::InstallStandardModel(*reg);
            if (KV_config_add_device(number) != 0 || KV_config_add_serial_interface(reg->portPath().c_str()) != 0) {
                error_ = "not configured";
                return false;
            }
            terminals_.push_back(number);
            registers_.push_back(std::move(reg));
        }
        if (KV_start_service() != 0) {
            error_ = "the service did not start";
            return false;
        }
        const auto deadline = Clock::now() + kPairingWait;
        while (!std::all_of(terminals_.begin(), terminals_.end(),
                            [](const std::string& t) { return KV_is_device_paired(t.c_str()) == 1; })) {
            if (Clock::now() > deadline) {
                error_ = "registers not paired";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    bool ready_ = false;
    std::string error_;
    std::vector<std::string> terminals_;
    std::vector<std::unique_ptr<kv::VirtualRegister>> registers_;
};

struct Call {
    Clock::time_point asked;
    Clock::time_point answered;
};

// The most calls that were asked for after one call and answered before it:
// 0 when the lock goes first come, first served, whatever the line's pace.
long MostOvertaken(std::vector<Call> calls)
{
    std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.asked < b.asked; });
    long most = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        long overtaken = 0;
        for (std::size_t j = i + 1; j < calls.size() && calls[j].asked < calls[i].answered; ++j) {
            if (calls[j].answered < calls[i].answered)
                ++overtaken;
        }
        most = std::max(most, overtaken);
    }
    return most;
}

void BM_CommandShare(benchmark::State& state)
{
    const int threadCount = static_cast<int>(state.range(0));
    ShareWorld* world = ShareWorld::Get();
    if (!world->ready()) {
        state.SkipWithError(world->error().c_str());
        return;
    }

    std::vector<long> counts(static_cast<std::size_t>(threadCount), 0);
    std::vector<Call> calls;
    std::atomic<long> failed{0};
    std::mutex mutex;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = start + kMeasured;
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([&, i] {
                const std::string& terminal = world->terminal(i);
                std::vector<Call> own;
                while (Clock::now() < end) {
                    THeaderInfo header{};
                    Call call{Clock::now(), {}};
                    const int result = KV_get_header_line(terminal.c_str(), 1, &header);
                    call.answered = Clock::now();
                    own.push_back(call);
                    if (result != 0)
                        ++failed;
                }
                std::lock_guard<std::mutex> lock(mutex);
                counts[static_cast<std::size_t>(i)] = static_cast<long>(own.size());
                calls.insert(calls.end(), own.begin(), own.end());
            });
        }
        for (std::thread& t : threads)
            t.join();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }

    std::vector<double> millis;
    for (const Call& call : calls)
        millis.push_back(std::chrono::duration<double, std::milli>(call.answered - call.asked).count());
    std::sort(millis.begin(), millis.end());
    const long total = std::accumulate(counts.begin(), counts.end(), 0L);
    const double mean = static_cast<double>(total) / threadCount;
    const auto [fewest, most] = std::minmax_element(counts.begin(), counts.end());
    const double commandMs = total > 0 ? 1000 * seconds / static_cast<double>(total) : 0;
    const double maxMs = millis.empty() ? 0 : millis.back();
    state.counters["commands_per_s"] = static_cast<double>(total) / seconds;
    state.counters["share_min"] = mean > 0 ? static_cast<double>(*fewest) / mean : 0;
    state.counters["share_max"] = mean > 0 ? static_cast<double>(*most) / mean : 0;
    state.counters["p99_ms"] = kvbench::Percentile(millis, 0.99);
    state.counters["max_ms"] = maxMs;
    state.counters["command_ms"] = commandMs;
    state.counters["max_in_turns"] = commandMs > 0 ? maxMs / (threadCount * commandMs) : 0;
    state.counters["overtaken"] = static_cast<double>(MostOvertaken(calls));
    state.counters["failed"] = static_cast<double>(failed.load());
}
BENCHMARK(BM_CommandShare)->Arg(1)->Arg(4)->Arg(kMostThreads)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
