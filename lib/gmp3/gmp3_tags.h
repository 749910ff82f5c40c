// The GMP-3 tag vocabulary: three-byte group and item tags, two-byte sub-groups.
#pragma once

#include <cstdint>

namespace kv {

enum Gmp3Tag : uint32_t {
    // Handshake groups and their answers.
    kTagInitRequest = 0xFF8A60,
    kTagKeyRequest = 0xFF8A62,
    kTagCloseRequest = 0xFF8A63,
    kTagEchoRequest = 0xFF8A64,
    kTagInitResponse = 0xFF8E60,
    kTagKeyResponse = 0xFF8E62,
    kTagCloseResponse = 0xFF8E63,
    kTagEchoResponse = 0xFF8E64,

    // Sub-group openers (two bytes, written raw).
    kSubGroupHeader = 0xDF02,
    kSubGroupData = 0xDF41,
    kSubGroupKeys = 0xDF6E,
    kSubGroupAuth = 0xDF6F,

    // Header items.
    kTagTerminalNumber = 0xDF8204,
    kTagPacketOrder = 0xDF8208,
    kTagDate = 0xDF8209,
    kTagTime = 0xDF820A,
    kTagResponseCode = 0xDF820D,

    // Handshake items.
    kTagHostBrand = 0xDFC107,
    kTagHostClientName = 0xDFC108,
    kTagHostField3 = 0xDFC109,
    kTagDeviceField1 = 0xDFC10A,
    kTagDeviceField2 = 0xDFC10B,
    kTagDeviceField3 = 0xDFC10C,
    kTagHostNonce = 0xDFC10D,
    kTagDeviceNonce = 0xDFC10E,
    kTagCertificate = 0xDFEF01,
    kTagCloseValue = 0xDFEF02,
    kTagDhPublic = 0xDFEF03,
    kTagEchoField = 0xDFEF04,
    kTagErrorCode = 0xDFEF06,
    kTagInitField = 0xDFEF07,
    kTagOneByte = 0xDFEF09,
    kTagSignature = 0xDFEF0A,
    kTagVersionText = 0xDFEF0B,
    kTagInitValueA = 0xDFEF0C,
    kTagInitValueB = 0xDFEF0D,
    kTagKcv = 0xDFEF0E,
    kTagHmac = 0xDFEF0F,
};

// Command groups are FF8Bxx, their answers FF8Exx; data items are DFE1xx.
constexpr uint32_t kCommandGroupBase = 0xFF8B00;
constexpr uint32_t kAnswerGroupBase = 0xFF8E00;
constexpr uint32_t kDataItemBase = 0xDFE100;

}  // namespace kv
