// Writing 24-bit pictures as BMP or PNG files with no image library, only zlib to deflate PNG's
// pixels: the tool is then the same program on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class ImageFormat { Unknown, Bmp, Png };

// The format a file name asks for by its extension (".bmp", ".png", in any case).
ImageFormat ImageFormatForPath(const std::string& Path);

// A picture to encode: Width x Height pixels, rows top to bottom, each row 3 x Width bytes in the
// order blue, green, red (the layout of TBitmap's rows).
struct PixelRows {
    int Width = 0;
    int Height = 0;
    std::function<const std::uint8_t*(int Y)> Row;
};

// Whole files. Both throw std::invalid_argument for an empty picture or one too large for the
// format; EncodePng throws std::runtime_error should zlib fail.
std::vector<std::uint8_t> EncodeBmp(const PixelRows& Picture);  // 24 bits, bottom-up rows
std::vector<std::uint8_t> EncodePng(const PixelRows& Picture);  // 8-bit RGB, deflated

// Checksums of the PNG format, zlib's own: CRC-32 (ISO 3309) continued from Crc, and Adler-32.
std::uint32_t Crc32(const std::uint8_t* Data, std::size_t Size, std::uint32_t Crc = 0);
std::uint32_t Adler32(const std::uint8_t* Data, std::size_t Size);

// Writes Data to a temporary file beside Path and renames it to Path once it is complete, so
// Path either keeps its old content or gets the whole new one. On failure the temporary file is
// removed and Error names Path and gives the system's reason (the folder is missing, the name is
// too long, the disk is full).
bool WriteFileReplacing(const std::string& Path, const std::vector<std::uint8_t>& Data,
                        std::string& Error);
