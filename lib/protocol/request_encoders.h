// Turns the "data" object of a device command into the plain payload bytes
// that the exchange encrypts and sends.
#pragma once

#include <cstdint>
#include <span>

#include "checked_json.h"
#include "payload_layout.h"

namespace kv {

// Fills out[0 .. payload length of the type) from `data` (the request's
// "data" member, or nullptr when the request has none); `out` must hold at
// least that many bytes (kMaxRequestPayload fits every type). Types without a
// payload succeed without reading `data`. Any fault means: send nothing.
// Texts are taken as the bytes they are (the request was converted to
// ISO-8859-9 before parsing) and cut to their field width.
EncodeResult EncodeRequestPayload(uint32_t commandType, const JsonValue* data, std::span<uint8_t> out);

}  // namespace kv
