// KV_External_bmpToData: a 1-bit BMP held in memory into the raster of the
// merchant-logo command. The image's header is read field by field,
// little-endian, and every read is bounded by the file size the header gives.
#include "logo_raster.h"

#include <cstdio>
#include <cstring>

#include "KvExternalEasy.h"
#include "external_trace.h"

namespace kv {
namespace {

// Places of the conversion's trace lines.
enum LogoTracePlace : int {
    kTraceSystagEntry = 73,
    kTraceSystagSignature = 91,
    kTraceSystagCompression = 99,
    kTracePicture = 146,
    kTraceReadWidth = 982,
    kTraceReadHeight = 984,
    kTraceConvert = 1003,
    kTraceError = 1027,
};

// Offsets of the BMP file and information headers.
constexpr std::size_t kFileSizeAt = 2;
constexpr std::size_t kPixelOffsetAt = 10;
constexpr std::size_t kInfoSizeAt = 14;
constexpr std::size_t kWidthAt = 18;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kBitsPerPixelAt = 28;
constexpr std::size_t kCompressionAt = 30;
// The file header and the smallest information header that carries them.
constexpr std::size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;

constexpr uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool HasSignature(const uint8_t* image, std::size_t imageSize)
{
    return imageSize >= 2 && image[0] == 'B' && image[1] == 'M';
}

// Both headers lie inside the image.
bool HeadersFit(const uint8_t* image, std::size_t imageSize)
{
    return imageSize >= kHeadersSize && Le32(image + kInfoSizeAt) >= kInfoHeaderSize &&
           kFileHeaderSize + uint64_t{Le32(image + kInfoSizeAt)} <= imageSize;
}

// A side of 1 to kMaxBmpSide pixels, else 0 (refused).
int32_t Side(const uint8_t* image, std::size_t imageSize, std::size_t at)
{
    if (!HeadersFit(image, imageSize))
        return 0;
    const auto value = static_cast<int32_t>(Le32(image + at));
    return value >= 1 && value <= kMaxBmpSide ? value : 0;
}

int Check_BMPfile_systag(const uint8_t* image, std::size_t imageSize, uint16_t& bitsPerPixel, uint32_t& pixelOffset)
{
    KV_EXTERNAL_TRACE(kTraceSystagEntry, "Check_BMPfile_systag", "\n");
    if (!HasSignature(image, imageSize) || !HeadersFit(image, imageSize)) {
        KV_EXTERNAL_TRACE(kTraceSystagSignature, "Check_BMPfile_systag", "\n");
        return kLogoBadImage;
    }
    pixelOffset = Le32(image + kPixelOffsetAt);
    bitsPerPixel = Le16(image + kBitsPerPixelAt);
    const uint32_t compression = Le32(image + kCompressionAt);
    if (compression == kUncompressed || compression == kBitFields)
        return kLogoConverted;
    KV_EXTERNAL_TRACE(kTraceSystagCompression, "Check_BMPfile_systag", "\n");
    return kLogoBadImage;
}

void PrinterBufferSetPixel(uint8_t* raster, uint16_t x, uint16_t y, bool set, uint16_t width)
{
    uint8_t& byte = raster[x + std::size_t{width} * (y / 8)];
    const uint8_t bit = kBitMask[7 - y % 8];
    byte = set ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// Pixel value 0 prints a dot, so black-on-white prints as it is seen.
void PrinterBufferPutBMPByte(uint8_t* raster, uint16_t x0, uint16_t y0, uint16_t byteIndex, uint16_t row,
                             uint8_t source, int pixels, uint16_t width)
{
    for (int i = 0; i < pixels; ++i) {
        const auto x = static_cast<uint16_t>(x0 + 8 * byteIndex + i);
        PrinterBufferSetPixel(raster, x, static_cast<uint16_t>(y0 + row), (source & kBitMask[i]) == 0, width);
    }
}

}  // namespace

int PrinterBufferBMPPic(uint8_t* raster, const uint8_t* image, std::size_t imageSize, uint32_t& capacity,
                        uint16_t& width, uint16_t& bands)
{
    if (image == nullptr)
        return kLogoNoImage;
    uint16_t bitsPerPixel = 0;
    uint32_t pixelOffset = 0;
    if (const int refused = Check_BMPfile_systag(image, imageSize, bitsPerPixel, pixelOffset))
        return refused;
    const int32_t w = Side(image, imageSize, kWidthAt);
    const int32_t h = Side(image, imageSize, kHeightAt);
    KV_EXTERNAL_TRACE(kTracePicture, "PrinterBufferBMPPic", "\n");
    if (w == 0 || h == 0)
        return kLogoBadImage;  // top-down (negative height), empty or too large
    const int32_t b = (h + 7) / 8;
    const uint64_t size = uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(b);
    if (raster == nullptr || capacity < size)
        return kLogoRasterTooSmall;
    capacity = static_cast<uint32_t>(size);
    width = static_cast<uint16_t>(w);
    bands = static_cast<uint16_t>(b);
    if (bitsPerPixel != 1)
        return kLogoNotOneBit;

    const int32_t rowBytes = (w + 7) / 8;
    const int lastBytePixels = w % 8 != 0 ? w % 8 : 8;
    const uint64_t stride = (uint64_t{static_cast<uint32_t>(rowBytes)} + 3) / 4 * 4;
    if (uint64_t{pixelOffset} + stride * static_cast<uint32_t>(h - 1) + static_cast<uint32_t>(rowBytes) > imageSize)
        return kLogoBadImage;

    std::memset(raster, 0, size);
    const uint8_t* row = image + pixelOffset;
    for (int32_t j = 0; j < h; ++j, row += stride) {
        for (int32_t k = 0; k < rowBytes; ++k) {
            PrinterBufferPutBMPByte(raster, 0, 0, static_cast<uint16_t>(k), static_cast<uint16_t>(h - 1 - j), row[k],
                                    k == rowBytes - 1 ? lastBytePixels : 8, width);
        }
    }
    return kLogoConverted;
}

}  // namespace kv

extern "C" {

using namespace kv;

KV_EXPORT int KV_External_bmpToData(const uint8_t* image, uint8_t* raster, uint16_t* width, uint16_t* bands,
                                    uint32_t* size)
{
    if (image == nullptr)
        return kLogoNoImage;
    // The call takes no length: the file's own size bounds every read, and
    // nothing past the signature is read when that is missing.
    const std::size_t imageSize = HasSignature(image, 2) ? Le32(image + kFileSizeAt) : 2;
    KV_EXTERNAL_TRACE(kTraceReadWidth, "KV_External_bmpToData", "read\n");
    KV_EXTERNAL_TRACE(kTraceReadHeight, "KV_External_bmpToData", "read\n");
    // The raster goes into a logo record: one that the record could not hold
    // could never be programmed, and is refused before a byte is written.
    uint32_t capacity = KV_LOGO_RASTER_SIZE;
    KV_EXTERNAL_TRACE(kTraceConvert, "KV_External_bmpToData", "%s", "");
    uint16_t w16 = 0, b16 = 0;
    const int result = PrinterBufferBMPPic(raster, image, imageSize, capacity, w16, b16);
    if (result != kLogoConverted) {
        KV_EXTERNAL_TRACE(kTraceError, "KV_External_bmpToData", "ERROR :%4X \n", static_cast<unsigned>(result));
        return result;
    }
    std::printf("Y size %hu \n", b16);
    std::printf("\n\nREET %8X \n", 0u);
    for (uint32_t i = 0; i < capacity; ++i)
        std::printf(i % 16 == 15 ? "%02X \n" : "%02X ", raster[i]);
    std::printf("\n");
    if (width != nullptr)
        *width = w16;
    if (bands != nullptr)
        *bands = b16;
    if (size != nullptr)
        *size = capacity;
    return kLogoConverted;
}

}  // extern "C"
