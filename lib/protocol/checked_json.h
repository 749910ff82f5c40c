// RapidJSON as the library uses it wherever it reads or writes JSON: an
// allocator that throws std::bad_alloc when memory runs out, where RapidJSON's
// own hands back null and then writes through it. The exceptions reach the
// exports, which turn them into their failure results (export_guard.h), or end
// a pass of a daemon thread (daemon_threads.h).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace kv {

class CheckedAllocator {
public:
    static const bool kNeedFree = true;

    void* Malloc(std::size_t size)
    {
        if (size == 0)
            return nullptr;
        return Checked(std::malloc(size));
    }
    void* Realloc(void* original, std::size_t, std::size_t newSize)
    {
        if (newSize == 0) {
            std::free(original);
            return nullptr;
        }
        // On failure the original block stays valid, and its owner frees it.
        return Checked(std::realloc(original, newSize));
    }
    static void Free(void* block) { std::free(block); }

private:
    static void* Checked(void* block)
    {
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
};

using JsonStringBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, CheckedAllocator>;
// Requests and replies are written compactly with this writer. Texts are
// ISO-8859-9 or UTF-8 bytes and pass through unvalidated; only JSON escaping
// applies.
using JsonWriter = rapidjson::Writer<JsonStringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, CheckedAllocator>;
using JsonAllocator = rapidjson::MemoryPoolAllocator<CheckedAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JsonAllocator, CheckedAllocator>;
using JsonValue = JsonDocument::ValueType;

// The compact text of one JSON object whose members `write` puts on the writer.
template <typename Write>
std::string JsonObjectText(const Write& write)
{
    JsonStringBuffer text;
    JsonWriter out(text);
    out.StartObject();
    write(out);
    out.EndObject();
    return {text.GetString(), text.GetSize()};
}

}  // namespace kv
