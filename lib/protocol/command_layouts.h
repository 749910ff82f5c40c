// The request payload layout of every command type: which "data" member goes
// to which bytes. The tags and lengths themselves are in command_table.h.
#pragma once

#include <cstdint>

#include "command_table.h"
#include "payload_layout.h"

namespace kv {

enum class RequestShape : uint8_t {
    None,      // no payload: "data" is not read
    Fields,    // one fixed layout
    ItemList,  // "item count" and up to 30 sale items named "0".."29"
};

struct RequestLayout {
    CommandType type;
    RequestShape shape;
    PayloadLayout layout;  // for ItemList: the count byte; the slots use SaleItemLayout()
    // The payload holds a password: whoever traces the plain payload prints
    // its heading only.
    bool carriesPassword;
};

constexpr std::size_t kItemListSlots = 30;
constexpr std::size_t kSaleItemSize = 40;
// The largest request payload (the logo); a buffer of this size fits every type.
constexpr std::size_t kMaxRequestPayload = 1810;

// The row of a command type, or nullptr above 48.
const RequestLayout* FindRequestLayout(uint32_t type);

// True for the types whose payload carries a password (cashier definition,
// password change and the three logins).
bool RequestCarriesPassword(uint32_t type);

// The 40-byte sale item of type 0 and of each item-list slot.
const PayloadLayout& SaleItemLayout();

}  // namespace kv
