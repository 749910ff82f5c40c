// The logo's printer raster from 1-bit BMP images: the band layout, the
// image's rows bottom-up, and images refused without a byte read outside
// them (the sanitizers run these too).
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KvExternalEasy.h"
#include "bmp_image.h"
#include "hex.h"
#include "logo_raster.h"

namespace {

using kvtest::Bmp;
using kvtest::ToHex;

struct Converted {
    int result = -1;
    std::vector<uint8_t> raster;
    uint16_t width = 0xEEEE, bands = 0xEEEE;
    uint32_t size = 0xEEEEEEEE;
    std::string out, err;
};

// Converts into a raster of `room` bytes prefilled with 0xAA.
Converted Convert(const std::vector<uint8_t>& image, std::size_t room = 64)
{
    Converted c;
    c.raster.assign(room, 0xAA);
    c.out = kvtest::CaptureStdout([&] {
        c.err = kvtest::CaptureStderr([&] {
            c.result = KV_External_bmpToData(image.data(), c.raster.data(), &c.width, &c.bands, &c.size);
        });
    });
    return c;
}

struct RasterCase {
    const char* name;
    Bmp bmp;
    const char* raster;  // the raster's bytes, hex
    uint16_t width, bands;
};

const RasterCase kRasterCases[] = {
    {"AllBlack", {.rows = std::vector<std::vector<uint8_t>>(8, {0x00})}, "FFFFFFFFFFFFFFFF", 8, 1},
    {"AllWhite", {}, "0000000000000000", 8, 1},
    // The first stored row is the picture's bottom row: bit 7 of its band.
    {"BottomLeftDot", {.rows = {{0x7F}}}, "8000000000000000", 8, 1},
    // Top-left to bottom-right: stored row j holds the dot of column 7 - j.
    {"Diagonal",
     {.rows = {{0xFE}, {0xFD}, {0xFB}, {0xF7}, {0xEF}, {0xDF}, {0xBF}, {0x7F}}},
     "0102040810204080",
     8,
     1},
    // 12 x 10: two bytes a row (stored in 4), two bands; the four corners.
    // Columns 8-11 come from the upper half of each row's second byte; band 1
    // holds rows 8 and 9 in bits 0 and 1, and nothing below them.
    {"CornersOfTwelveByTen",
     {.width = 12,
      .height = 10,
      .rows = {{0x7F, 0xEF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF},
               {0xFF, 0xFF}, {0xFF, 0xFF}, {0x7F, 0xEF}}},
     "010000000000000000000001"
     "020000000000000000000002",
     12,
     2},
    {"BitFieldsAreTakenAsUncompressed", {.compression = 3, .rows = {{0x7F}}}, "8000000000000000", 8, 1},
};

class RasterTest : public testing::TestWithParam<RasterCase> {};

TEST_P(RasterTest, GivesTheBands)
{
    const RasterCase& c = GetParam();
    const Converted out = Convert(c.bmp.Bytes());
    ASSERT_EQ(out.result, 0) << out.err;
    const std::size_t size = std::string(c.raster).size() / 2;
    EXPECT_EQ(ToHex(out.raster.data(), size), c.raster);
    EXPECT_EQ(out.raster[size], 0xAA) << "nothing written past the raster";
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.bands, c.bands);
    EXPECT_EQ(out.size, size);
}

INSTANTIATE_TEST_SUITE_P(Logo, RasterTest, testing::ValuesIn(kRasterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogoRasterTest, PrintsTheBandCountAndTheRasterInHex)
{
    Bmp bmp{.width = 20, .height = 8};
    bmp.rows.assign(8, {0x00, 0x00, 0x0F});
    const Converted out = Convert(bmp.Bytes());
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.out,
              "Y size 1 \n\n\nREET        0 \n"
              "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF \n"
              "FF FF FF FF \n");
    EXPECT_EQ(out.err,
              "DEBUG: libKvExternal:982:KV_External_bmpToData(): read\n"
              "DEBUG: libKvExternal:984:KV_External_bmpToData(): read\n"
              "DEBUG: libKvExternal:1003:KV_External_bmpToData(): "
              "DEBUG: libKvExternal:73:Check_BMPfile_systag(): \n"
              "DEBUG: libKvExternal:146:PrinterBufferBMPPic(): \n");
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> image;
    int expected;
};

std::vector<uint8_t> Edited(Bmp bmp, const std::function<void(std::vector<uint8_t>&)>& edit)
{
    std::vector<uint8_t> image = bmp.Bytes();
    edit(image);
    return image;
}

constexpr auto Put32 = Bmp::Put32;

const RefusalCase kRefusals[] = {
    {"NotBM", Edited({}, [](auto& i) { i[1] = 'X'; }), 0x1609},
    {"NoSignatureAtAll", {'X'}, 0x1609},
    // The file size bounds every read: only the signature and the size itself.
    {"OnlyTheSignatureAndASize", {'B', 'M', 6, 0, 0, 0}, 0x1609},
    {"FileSizeShorterThanTheHeaders", Edited({}, [](auto& i) { Put32(i, 2, 40); }), 0x1609},
    {"InformationHeaderTooShort", Edited({}, [](auto& i) { Put32(i, 14, 12); }), 0x1609},
    {"InformationHeaderBeyondTheFile", Edited({}, [](auto& i) { Put32(i, 14, 0x7FFFFFF0); }), 0x1609},
    {"RunLengthCompressed", Bmp{.compression = 1}.Bytes(), 0x1609},
    {"FourBitsPerPixel", Bmp{.bitsPerPixel = 4}.Bytes(), 0x1704},
    {"TopDown", Bmp{.height = -8}.Bytes(), 0x1609},
    {"NoWidth", Bmp{.width = 0}.Bytes(), 0x1609},
    {"NegativeWidth", Edited({}, [](auto& i) { Put32(i, 18, 0xFFFFFFF8); }), 0x1609},
    {"TooWide", Edited({}, [](auto& i) { Put32(i, 18, 2041); }), 0x1609},
    {"TooTall", Edited({}, [](auto& i) { Put32(i, 22, 0x40000000); }), 0x1609},
    {"PixelsBeyondTheFile", Edited({}, [](auto& i) { Put32(i, 10, 60); Put32(i, 2, 80); i.resize(80); }), 0x1609},
    {"PixelOffsetFarOut", Edited({}, [](auto& i) { Put32(i, 10, 0xFFFFFFF0); }), 0x1609},
    {"LastRowCutShort", Edited({}, [](auto& i) { Put32(i, 2, static_cast<uint32_t>(i.size() - 4)); }), 0x1609},
};

class LogoRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(LogoRefusalTest, NothingIsWritten)
{
    // The image in a buffer of its own size, so a read past it is caught.
    const std::vector<uint8_t> image = GetParam().image;
    auto* exact = new uint8_t[image.size()];
    std::memcpy(exact, image.data(), image.size());
    Converted c;
    c.raster.assign(64, 0xAA);
    c.err = kvtest::CaptureStderr([&] {
        c.result = KV_External_bmpToData(exact, c.raster.data(), &c.width, &c.bands, &c.size);
    });
    delete[] exact;
    EXPECT_EQ(c.result, GetParam().expected);
    EXPECT_EQ(c.width, 0xEEEE);
    EXPECT_EQ(c.bands, 0xEEEE);
    EXPECT_EQ(c.size, 0xEEEEEEEEu);
    char line[64];
    std::snprintf(line, sizeof line, "KV_External_bmpToData(): ERROR :%4X \n", static_cast<unsigned>(c.result));
    EXPECT_NE(c.err.find(line), std::string::npos) << c.err;
}

INSTANTIATE_TEST_SUITE_P(Logo, LogoRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogoRasterTest, NoImageIs513AndNoRasterIs5894)
{
    uint8_t raster[8];
    uint16_t w = 0, b = 0;
    uint32_t size = 0;
    EXPECT_EQ(KV_External_bmpToData(nullptr, raster, &w, &b, &size), 0x201);
    const std::vector<uint8_t> image = Bmp{}.Bytes();
    kvtest::CaptureStderr([&] { EXPECT_EQ(KV_External_bmpToData(image.data(), nullptr, &w, &b, &size), 0x1706); });
}

TEST(LogoRasterTest, ARasterSmallerThanTheImageIsRefusedWithItsNeededSize)
{
    const std::vector<uint8_t> image = Bmp{.width = 12, .height = 10}.Bytes();
    std::vector<uint8_t> raster(23, 0xAA);
    uint32_t capacity = 23;
    uint16_t w = 0, b = 0;
    kvtest::CaptureStderr([&] {
        EXPECT_EQ(kv::PrinterBufferBMPPic(raster.data(), image.data(), image.size(), capacity, w, b), 0x1706);
    });
    EXPECT_EQ(raster, std::vector<uint8_t>(23, 0xAA));
    capacity = 24;
    raster.resize(24);
    kvtest::CaptureStderr([&] {
        EXPECT_EQ(kv::PrinterBufferBMPPic(raster.data(), image.data(), image.size(), capacity, w, b), 0);
    });
    EXPECT_EQ(capacity, 24u);
}

// The raster goes into a logo record, as the easy API's header says: one that
// could not fit it could never be programmed, and is refused before a byte is
// written.
struct LogoSizeCase {
    const char* name;
    int32_t width, height;
    int expected;
};

constexpr LogoSizeCase kLogoSizes[] = {
    {"Usual80mmLogo", 576, 32, 0x1706},    // 2304 bytes
    {"OneColumnTooMany", 451, 32, 0x1706}, // 1804 bytes
    {"OneBandTooMany", 360, 41, 0x1706},   // 6 bands of 360: 2160 bytes
    {"FillsTheRecord", 450, 32, 0},        // 1800 bytes
    {"FillsItInFiveBands", 360, 40, 0},    // 1800 bytes
};

class LogoRecordTest : public testing::TestWithParam<LogoSizeCase> {};

TEST_P(LogoRecordTest, ARasterBeyondTheLogoRecordIsRefusedWithNothingWritten)
{
    const LogoSizeCase& c = GetParam();
    const std::vector<uint8_t> image = Bmp{.width = c.width, .height = c.height}.Bytes();
    // On the heap and exactly the record, so that a write past it is caught.
    const auto logo = std::make_unique<logo_args>();
    std::memset(logo->data, 0xAA, sizeof logo->data);
    uint16_t width = 0xEEEE, bands = 0xEEEE;
    uint32_t size = 0xEEEEEEEE;
    int result = -1;
    const std::string err = kvtest::CaptureStderr([&] {
        kvtest::CaptureStdout([&] { result = KV_External_bmpToData(image.data(), logo->data, &width, &bands, &size); });
    });
    EXPECT_EQ(result, c.expected);
    if (c.expected == 0) {
        EXPECT_EQ(uint32_t{width} * bands, size);
        EXPECT_LE(size, static_cast<uint32_t>(KV_LOGO_RASTER_SIZE));
        return;
    }
    EXPECT_EQ(width, 0xEEEE);
    EXPECT_EQ(bands, 0xEEEE);
    EXPECT_EQ(size, 0xEEEEEEEEu);
    EXPECT_EQ(std::vector<uint8_t>(logo->data, logo->data + sizeof logo->data),
              std::vector<uint8_t>(KV_LOGO_RASTER_SIZE, 0xAA));
    EXPECT_NE(err.find("ERROR :"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Logo, LogoRecordTest, testing::ValuesIn(kLogoSizes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
