// The easy API's context: created when the library is loaded, torn down when
// it is unloaded unless threads that use it may still run.
#include "easy_context.h"

#include <algorithm>
#include <cstring>

#include "worker_thread.h"

namespace kv::easy {
namespace {

easy_context* current = nullptr;

}  // namespace

easy_context& Context()
{
    if (current == nullptr)
        easy_layer_init();
    return *current;
}

easy_context* ReplaceContext(easy_context* context)
{
    easy_context* previous = current;
    current = context;
    return previous;
}

std::string_view TerminalKey(const char* terminal)
{
    if (terminal == nullptr)
        return {};
    return {terminal, strnlen(terminal, kTerminalNoLength + 1)};
}

std::size_t WholeCharacterPrefix(std::string_view text, std::size_t room)
{
    if (text.size() <= room)
        return text.size();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    constexpr unsigned char kKindMask = 0xC0, kContinuation = 0x80, kLead = 0xC0;
    if ((byte(room) & kKindMask) != kContinuation)
        return room;
    // The first byte left out continues a character: find where it starts.
    std::size_t start = room;
    while (start > 0 && room - start < 3) {
        --start;
        if ((byte(start) & kKindMask) != kContinuation)
            break;
    }
    const unsigned char lead = byte(start);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return (lead & kKindMask) == kLead && start + length > room ? start : room;
}

void CopyTerminated(char* field, std::size_t size, std::string_view text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), WholeCharacterPrefix(text, size - 1));
}

void CopyFixed(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text != nullptr) {
        const std::string_view whole(text, strnlen(text, size + 1));
        std::memcpy(field, text, WholeCharacterPrefix(whole, size));
    }
}

handed_out::handed_out()
{
    CopyTerminated(externalVersion, sizeof externalVersion, LibAppExtGetVersion());
}

device_entry* easy_context::FindDevice(std::string_view terminal)
{
    for (const auto& entry : devices) {
        if (terminal == entry->terminal)
            return entry.get();
    }
    return nullptr;
}

const crc_entry* easy_context::FindChecksum(int32_t checksum) const
{
    // Terminal numbers that differ only in their last character share a
    // checksum: the one added last answers for all of them.
    const auto found = std::find_if(checksums.rbegin(), checksums.rend(),
                                    [&](const crc_entry& e) { return e.checksum == checksum; });
    return found != checksums.rend() ? &*found : nullptr;
}

void easy_context::AddChecksum(const char* terminal)
{
    crc_entry entry;
    entry.checksum = KV_External_calculateCRCofTerminalSeriNo(terminal) & 0xFFFF;
    CopyTerminated(entry.terminal, sizeof entry.terminal, TerminalKey(terminal));
    checksums.push_back(entry);
}

void easy_context::RemoveDevice(std::string_view terminal)
{
    std::erase_if(devices, [&](const std::unique_ptr<device_entry>& e) { return terminal == e->terminal; });
    std::erase_if(checksums, [&](const crc_entry& e) { return terminal == e.terminal; });
}

bool easy_context::HasPort(std::string_view port) const
{
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

}  // namespace kv::easy

extern "C" {

__attribute__((constructor)) void easy_layer_init(void)
{
    if (kv::easy::current == nullptr)
        kv::easy::current = new kv::easy::easy_context(kv::easy::LiveEnvironment());
}

__attribute__((destructor)) void easy_layer_cleanup(void)
{
    using namespace kv::easy;
    // The process may end while the daemon's threads or the workers still run
    // and reach this context; it then stays, and the system takes it back.
    if (current == nullptr || current->started.load() != 0 || RunningWorkers() != 0)
        return;
    {
        const std::lock_guard<kv::FairMutex> lock(current->mutex);
        current->ports.clear();
        current->devices.clear();
    }
    delete current;
    current = nullptr;
}

}  // extern "C"
