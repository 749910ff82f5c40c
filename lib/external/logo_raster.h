// The merchant logo's printer raster from a 1-bit BMP file image: bands of 8
// pixel rows, one byte per column in each band, bit k the band's row k (top
// row bit 0), a set bit a printed dot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Results of the conversion; applications compare the numbers.
enum LogoResult : int {
    kLogoConverted = 0,
    kLogoNoImage = 0x201,
    kLogoBadImage = 0x1609,      // no "BM", a short header, a compression other
                                 // than 0 or 3, a width or height outside
                                 // 1-kMaxBmpSide, or pixels beyond the file
    kLogoNotOneBit = 0x1704,
    kLogoRasterTooSmall = 0x1706,
};

// Longest side of a convertible image: a source row's bytes are counted in
// 8 bits (255 bytes, 2040 pixels), and no logo is taller.
constexpr int32_t kMaxBmpSide = 2040;

// Converts the image of imageSize bytes (every read stays inside them) into
// raster, whose size in bytes capacity gives on entry (kLogoRasterTooSmall
// when below width x bands); from the capacity check on, capacity, width and
// bands receive the raster's size and dimensions. The raster's width x bands
// bytes are written whole: rows below the picture's last row stay clear.
int PrinterBufferBMPPic(uint8_t* raster, const uint8_t* image, std::size_t imageSize, uint32_t& capacity,
                        uint16_t& width, uint16_t& bands);

}  // namespace kv
