// 1-bit BMP file images for the logo conversion's tests: the headers, a
// two-colour palette (colour 0 black), and the stored rows padded to 4 bytes.
//
//   kvtest::Bmp bmp{.width = 12, .height = 10};
//   bmp.rows = {{0x7F, 0xEF}};          // stored order: the bottom row first
//   std::vector<uint8_t> image = bmp.Bytes();
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvtest {

struct Bmp {
    int32_t width = 8;
    int32_t height = 8;  // negative: top-down
    uint16_t bitsPerPixel = 1;
    uint32_t compression = 0;
    std::vector<std::vector<uint8_t>> rows = {};  // stored order; missing bytes 0xFF (blank)

    static constexpr uint32_t kPixelOffset = 14 + 40 + 8;

    std::vector<uint8_t> Bytes() const
    {
        const std::size_t rowBytes = (static_cast<std::size_t>(width > 0 ? width : 0) * bitsPerPixel + 7) / 8;
        const std::size_t stride = (rowBytes + 3) / 4 * 4;
        const std::size_t count = static_cast<std::size_t>(height < 0 ? -height : height);
        std::vector<uint8_t> image(kPixelOffset + stride * count, 0);
        Put32(image, 2, static_cast<uint32_t>(image.size()));
        image[0] = 'B';
        image[1] = 'M';
        Put32(image, 10, kPixelOffset);
        Put32(image, 14, 40);
        Put32(image, 18, static_cast<uint32_t>(width));
        Put32(image, 22, static_cast<uint32_t>(height));
        image[26] = 1;
        image[28] = static_cast<uint8_t>(bitsPerPixel);
        image[29] = static_cast<uint8_t>(bitsPerPixel >> 8);
        Put32(image, 30, compression);
        Put32(image, 58, 0x00FFFFFF);  // palette: black, white
        for (std::size_t j = 0; j < count; ++j) {
            for (std::size_t k = 0; k < rowBytes; ++k)
                image[kPixelOffset + j * stride + k] = j < rows.size() && k < rows[j].size() ? rows[j][k] : 0xFF;
        }
        return image;
    }

    // A little-endian 32-bit field of an image.
    static void Put32(std::vector<uint8_t>& image, std::size_t at, uint32_t value)
    {
        for (std::size_t i = 0; i < 4; ++i)
            image[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
};

}  // namespace kvtest
