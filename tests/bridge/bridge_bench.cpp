// The speed of a receipt through the bridge: the core over the real library,
// ticking as the program's timer does (the next tick when the watcher asks
// for it), against a virtual register on a pseudo-terminal. Run by hand
// (build/tests/bridge/vrk_bridge_bench), never by CTest.
//
//   BM_FileToFiled        receipt files dropped one at a time at random
//                         moments: the time from a file's appearing in vrk/
//                         to its filing in vrk/onay/ (median, 90th
//                         percentile, worst), in seconds
//   BM_HundredFilesAtOnce 100 files dropped at once: receipts a minute from
//                         the drop to the last filing, and the time a receipt
//                         takes once selling has begun, in milliseconds
//
// A file's appearing is its modification time as the dropper wrote it; its
// filing is the change time of the file in vrk/onay/, which the move sets.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "real_bridge.h"
#include "register_model.h"
#include "sample_receipt.h"
#include "trust_anchors.h"

namespace vrktest {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr int kSingleFiles = 40;
constexpr int kFilesAtOnce = 100;
constexpr std::chrono::minutes kLongestRun{5};

// A file's time of its last write, or of its last change (a move is one).
enum class FileTime { Modified, Changed };

std::chrono::nanoseconds StatTime(const std::string& path, FileTime which)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::chrono::nanoseconds::zero();
    const timespec& t = which == FileTime::Changed ? st.st_ctim : st.st_mtim;
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A register of its own for each benchmark (the library's daemon is one per
// process), and the bridge's core connected to it.
class Shop {
public:
    explicit Shop(int number)
    {
        if (!kv::TrustAnchorsAreTestAuthority()) {
            problem = "built with a production authority";
            return;
        }
        kv::RegisterOptions options;
        options.terminal = "QR00000009" + std::to_string(10 + number);
        reg_ = std::make_unique<kv::VirtualRegister>(options);
        kv::InstallStandardModel(*reg_);
        std::string error;
        if (!reg_->Start(&error))
            problem = error;
        bridge_ = std::make_unique<Bridge>(folder_.path(), *reg_);
        if (problem.empty() && !bridge_->TickUntil([&] { return bridge_->ops.state().Baglandi; }))
            problem = "the register did not pair";
        std::filesystem::create_directories(bridge_->Vrk());
    }

    // Writes a receipt file as the shop's program does; when it appeared.
    std::chrono::nanoseconds Drop(int n) const
    {
        const std::string path = bridge_->Vrk(std::to_string(n) + ".ini");
        WriteText(path, vrk::SampleReceiptText(n, reg_->terminal(), reg_->portPath(), kTurkish));
        return StatTime(path, FileTime::Modified);
    }
    // When the file was filed as approved, zero while it is not.
    std::chrono::nanoseconds Filed(int n) const
    {
        return StatTime(bridge_->Vrk("onay/" + std::to_string(n) + ".ini"), FileTime::Changed);
    }
    std::size_t FiledCount() const { return FilesIn(bridge_->Vrk("onay/")).size(); }
    bool AnyRejected() const { return !FilesIn(bridge_->Vrk("red/")).empty(); }

    // One tick, then the wait the program's timer makes before the next.
    void Tick()
    {
        bridge_->watcher.Pass();
        bridge_->clock.Pause(bridge_->watcher.NextTick());
    }

    std::string problem;

private:
    TempFolder folder_;
    std::unique_ptr<kv::VirtualRegister> reg_;
    std::unique_ptr<Bridge> bridge_;
};

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

void BM_FileToFiled(benchmark::State& state)
{
    Shop shop(1);
    if (!shop.problem.empty()) {
        state.SkipWithError(shop.problem.c_str());
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::chrono::nanoseconds> dropped(kSingleFiles);
        std::atomic<int> droppedCount{0};
        // Files come at random moments, unrelated to the ticks.
        std::thread dropper([&] {
            std::mt19937 random(2024);
            std::uniform_int_distribution<int> gap(1200, 2800);
            for (int n = 0; n < kSingleFiles; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
                dropped[n] = shop.Drop(n);
                ++droppedCount;
            }
        });
        while (shop.FiledCount() < static_cast<std::size_t>(kSingleFiles) &&
               std::chrono::steady_clock::now() - start < kLongestRun)
            shop.Tick();
        dropper.join();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
        for (int n = 0; n < kSingleFiles; ++n)
            if (shop.Filed(n) != std::chrono::nanoseconds::zero())
                latencies.push_back(Seconds(shop.Filed(n) - dropped[n]).count());
    }
    if (latencies.size() != static_cast<std::size_t>(kSingleFiles) || shop.AnyRejected()) {
        state.SkipWithError("not every file was approved");
        return;
    }
    state.counters["median_s"] = Percentile(latencies, 0.5);
    state.counters["p90_s"] = Percentile(latencies, 0.9);
    state.counters["worst_s"] = Percentile(latencies, 1.0);
}

void BM_HundredFilesAtOnce(benchmark::State& state)
{
    Shop shop(2);
    if (!shop.problem.empty()) {
        state.SkipWithError(shop.problem.c_str());
        return;
    }
    std::vector<std::chrono::nanoseconds> filed;
    std::chrono::nanoseconds droppedAt{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        droppedAt = shop.Drop(0);
        for (int n = 1; n < kFilesAtOnce; ++n)
            shop.Drop(n);
        while (shop.FiledCount() < static_cast<std::size_t>(kFilesAtOnce) &&
               std::chrono::steady_clock::now() - start < kLongestRun)
            shop.Tick();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
        for (int n = 0; n < kFilesAtOnce; ++n)
            filed.push_back(shop.Filed(n));
    }
    std::sort(filed.begin(), filed.end());
    if (filed.size() != static_cast<std::size_t>(kFilesAtOnce) || filed.front() == std::chrono::nanoseconds::zero() ||
        shop.AnyRejected()) {
        state.SkipWithError("not every file was approved");
        return;
    }
    state.counters["receipts_per_min"] = 60.0 * kFilesAtOnce / Seconds(filed.back() - droppedAt).count();
    state.counters["ms_per_receipt"] = 1000.0 * Seconds(filed.back() - filed.front()).count() / (kFilesAtOnce - 1);
    state.counters["first_filed_s"] = Seconds(filed.front() - droppedAt).count();
}

BENCHMARK(BM_FileToFiled)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HundredFilesAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vrktest

BENCHMARK_MAIN();
