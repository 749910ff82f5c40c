// What one register command costs the software itself.
//
//   BM_CommandMessage  request "data" -> payload -> padded, encrypted -> data
//                      message with its HMAC -> frame (type 0: one sale item,
//                      type 7: a list of 30)
//   BM_Answer          answer message -> response code, HMAC check,
//                      decryption, decoding -> DaemonReply text (a header line,
//                      and the 846-byte daily fiscal data)
//   BM_RoundTrip       JSON request through the router to a register on a
//                      pseudo-terminal that answers at once, and the reply back
//
// The daemon traces and dumps nearly every step; the figures are taken with
// standard output and standard error on /dev/null, as a service's would go to
// a log, while the benchmark's own report goes to the original standard output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "answer_messages.h"
#include "answer_parser.h"
#include "cipher.h"
#include "command_layouts.h"
#include "command_table.h"
#include "communication.h"
#include "data_message.h"
#include "key_store.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "pty_pair.h"
#include "request_encoders.h"

namespace {

const std::string kTerminal = "QR0000000001";

std::string SaleItemsJson(int count)
{
    if (count == 1)
        return R"({"descr":"ŞEKER 1 KG","qty":1000,"price":2450,"section":1,"plu":0})";
    std::string json = "{\"item count\":" + std::to_string(count);
    for (int k = 0; k < count; ++k)
        json += ",\"" + std::to_string(k) + "\":{\"descr\":\"ÜRÜN " + std::to_string(k) +
                "\",\"qty\":1000,\"price\":" + std::to_string(100 + k) + ",\"section\":1,\"plu\":" +
                std::to_string(k) + "}";
    return json + "}";
}

// A daemon with one PAIRED terminal that has the test session keys.
struct PairedTerminal {
    PairedTerminal()
    {
        daemon.addDevice(kTerminal);
        device = daemon.devices.front().get();
        device->session = kvtest::TestSession();
        daemon.saveSession(*device);
        device->status = kv::kDevicePaired;
    }
    kv::KvDaemon daemon;
    kv::KvDevice* device = nullptr;
};

void BM_CommandMessage(benchmark::State& state)
{
    const auto type = static_cast<uint32_t>(state.range(0));
    PairedTerminal t;
    const kv::CommandInfo* command = kv::FindCommand(type);
    kv::JsonDocument data;
    data.Parse(SaleItemsJson(type == kv::ToUnderlying(kv::CommandType::SellItemList) ? 30 : 1).c_str());
    std::array<uint8_t, kv::kMaxRequestPayload> payload{};
    std::array<uint8_t, kv::kMaxRequestPayload + kv::kPaddingBlock> cipher{};
    std::array<uint8_t, kv::kGmp3BufferSize> message{};
    std::array<uint8_t, kv::kGmp3BufferSize + 2> frame{};
    uint32_t pon = 1;
    for (auto _ : state) {
        if (!kv::EncodeRequestPayload(type, &data, payload).ok())
            state.SkipWithError("request refused");
        std::size_t cipherLength = 0;
        {
            std::lock_guard<std::mutex> guard(t.daemon.cryptoLock);
            kv::Kv_CRYPTO_SetKey(kv::kSessionKeySlot, t.device->session.Key_ENC);
            kv::Kv_CRYPTO_EncryptAES_Generic(kv::kSessionKeySlot, payload.data(), command->payloadLength,
                                             t.device->session.IV, cipher.data(), cipher.size(), &cipherLength, 1);
        }
        kv::DataMessageInput in;
        in.terminal = kTerminal;
        in.packetOrderNumber = pon++;
        in.date = 231114;
        in.time = 222000;
        in.groupTag = command->groupTag;
        in.dataTag = command->dataTag;
        in.ciphertext = std::span<const uint8_t>(cipher.data(), cipherLength);
        in.keyHmac = t.device->session.Key_HMAC;
        const std::size_t length = kv::Gmp3_BuildDataMessage(message, in);
        frame[0] = 0x02;
        std::copy_n(message.begin(), length, frame.begin() + 1);
        frame[length + 1] = 0x03;
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_CommandMessage)
    ->Arg(kv::ToUnderlying(kv::CommandType::SellItem))
    ->Arg(kv::ToUnderlying(kv::CommandType::SellItemList));

void BM_Answer(benchmark::State& state)
{
    PairedTerminal t;
    std::vector<uint8_t> message;
    if (state.range(0) == 0) {
        std::vector<uint8_t> plain = {0x03, 0xDE, 'E', 'K', 'E', 'R', ' ', 'L', 'T', 'D'};
        plain.resize(33, 0);
        plain.push_back(0x01);
        message = kvtest::DataAnswer(kTerminal, 0xFF8E54, 1, 0xDFE124, plain);
    } else {
        std::vector<uint8_t> plain(846, 0);
        plain[0] = 0x11;
        message = kvtest::DataAnswer(kTerminal, 0xFF8E70, 1, 0xDFE170, plain);
    }
    for (auto _ : state) {
        const std::string reply = kv::DaemonReplyOf(*t.device, message);
        benchmark::DoNotOptimize(reply.data());
    }
}
BENCHMARK(BM_Answer)->Arg(0)->Arg(1);

// A register that answers every command at once: ACK, then the answer with
// the command's packet order number. It runs on its own thread on the master
// side of a pseudo-terminal.
class InstantRegister {
public:
    InstantRegister()
    {
        std::vector<uint8_t> plain = {0x03, 'F', 'I', 'R', 'M', 'A'};
        plain.resize(33, 0);
        plain.push_back(0x01);
        plain_ = plain;
        if (pty_.ok())
            thread_ = std::thread([this] { Run(); });
    }
    ~InstantRegister()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    const std::string& path() const { return pty_.path(); }

private:
    void Run()
    {
        const int master = pty_.masterFd();
        std::vector<uint8_t> pending;
        uint8_t chunk[4096];
        while (!stop_) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0)
                continue;
            pending.insert(pending.end(), chunk, chunk + n);
            // The daemon's ACKs of our answers, and anything before a frame, are skipped.
            const auto stx = std::find(pending.begin(), pending.end(), uint8_t{0x02});
            pending.erase(pending.begin(), stx);
            if (pending.size() < 3)
                continue;
            const std::size_t frame = static_cast<std::size_t>(pending[1] << 8 | pending[2]) + 5;
            if (pending.size() < frame)
                continue;
            const std::vector<uint8_t> command(pending.begin() + 1, pending.begin() + static_cast<long>(frame) - 1);
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(frame));
            const kvtest::SentMessage sent = kvtest::ReadSentMessage(command);
            std::vector<uint8_t> reply = {0x06, 0x02};
            const auto answer = kvtest::DataAnswer(kTerminal, kv::ReplyTagOf(sent.groupTag), sent.pon, 0xDFE124, plain_);
            reply.insert(reply.end(), answer.begin(), answer.end());
            reply.push_back(0x03);
            for (std::size_t done = 0; done < reply.size() && !stop_;) {
                const ssize_t w = ::write(master, reply.data() + done, reply.size() - done);
                if (w > 0)
                    done += static_cast<std::size_t>(w);
            }
        }
    }

    kvtest::PtyPair pty_;
    std::vector<uint8_t> plain_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_RoundTrip(benchmark::State& state)
{
    InstantRegister reg;
    PairedTerminal t;
    if (kv::SerialCommunication(reg.path(), kv::kLineBaudRate, t.device->port) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    kv::KvIPC_BindDaemon(&t.daemon);
    const std::string request =
        R"({"operation":3,"terminal":"QR0000000001","type":26,"timeout":9000,"data":{"lineno":3}})";
    std::vector<double> micros;
    std::string reply;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t n = kv::KvIPC_Request(kv::kDaemonEndpoint, request.c_str(), reply, 10);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (n <= 0 || reply.find("\"status\":0") == std::string::npos) {
            state.SkipWithError("no answer");
            break;
        }
    }
    kv::KvIPC_BindDaemon(nullptr);
    kv::CloseSerialCommunication(t.device->port);
    t.device->port = kv::kNoPort;
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_RoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The report goes to the original standard output; the daemon's own output to /dev/null.
    const int report = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::ofstream out("/proc/self/fd/" + std::to_string(report), std::ios::app);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
