#include "tools/ImageFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include <zlib.h>

namespace {

void CheckPicture(const PixelRows& Picture) {
    if (Picture.Width <= 0 || Picture.Height <= 0 || !Picture.Row)
        throw std::invalid_argument("empty picture");
}

void PutLe16(std::vector<std::uint8_t>& Out, std::uint32_t V) {
    Out.push_back(std::uint8_t(V));
    Out.push_back(std::uint8_t(V >> 8));
}
void PutLe32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
    PutLe16(Out, V & 0xFFFF);
    PutLe16(Out, V >> 16);
}
void PutBe32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
    for (int Shift = 24; Shift >= 0; Shift -= 8) Out.push_back(std::uint8_t(V >> Shift));
}

// Type, data and CRC of one PNG chunk; the CRC covers type and data.
void PutChunk(std::vector<std::uint8_t>& Out, const char Type[4],
              const std::vector<std::uint8_t>& Data) {
    PutBe32(Out, static_cast<std::uint32_t>(Data.size()));
    const std::size_t TypeAt = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    Out.insert(Out.end(), Data.begin(), Data.end());
    PutBe32(Out, Crc32(Out.data() + TypeAt, Out.size() - TypeAt));
}

}  // namespace

ImageFormat ImageFormatForPath(const std::string& Path) {
    const std::size_t Dot = Path.find_last_of("./\\");
    if (Dot == std::string::npos || Path[Dot] != '.') return ImageFormat::Unknown;
    std::string Extension = Path.substr(Dot + 1);
    for (char& C : Extension) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Extension == "bmp") return ImageFormat::Bmp;
    if (Extension == "png") return ImageFormat::Png;
    return ImageFormat::Unknown;
}

std::uint32_t Crc32(const std::uint8_t* Data, std::size_t Size, std::uint32_t Crc) {
    return static_cast<std::uint32_t>(crc32_z(Crc, Data, Size));
}

std::uint32_t Adler32(const std::uint8_t* Data, std::size_t Size) {
    return static_cast<std::uint32_t>(adler32_z(1, Data, Size));
}

std::vector<std::uint8_t> EncodeBmp(const PixelRows& Picture) {
    CheckPicture(Picture);
    const std::uint64_t RowBytes = (std::uint64_t(Picture.Width) * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t PixelBytes = RowBytes * std::uint64_t(Picture.Height);
    constexpr std::uint32_t HeaderBytes = 14 + 40;
    if (PixelBytes + HeaderBytes > 0x7FFFFFFFu)
        throw std::invalid_argument("picture too large for BMP");

    std::vector<std::uint8_t> Out;
    Out.reserve(HeaderBytes + PixelBytes);
    // File header.
    Out.push_back('B');
    Out.push_back('M');
    PutLe32(Out, static_cast<std::uint32_t>(HeaderBytes + PixelBytes));
    PutLe32(Out, 0);
    PutLe32(Out, HeaderBytes);
    // Info header: positive height, so rows are stored bottom-up.
    PutLe32(Out, 40);
    PutLe32(Out, static_cast<std::uint32_t>(Picture.Width));
    PutLe32(Out, static_cast<std::uint32_t>(Picture.Height));
    PutLe16(Out, 1);   // planes
    PutLe16(Out, 24);  // bits per pixel
    PutLe32(Out, 0);   // no compression
    PutLe32(Out, static_cast<std::uint32_t>(PixelBytes));
    PutLe32(Out, 3780);  // 96 pixels per inch, in pixels per metre
    PutLe32(Out, 3780);
    PutLe32(Out, 0);
    PutLe32(Out, 0);

    const std::size_t RowData = std::size_t(Picture.Width) * 3;
    for (int Y = Picture.Height - 1; Y >= 0; --Y) {
        const std::uint8_t* Row = Picture.Row(Y);
        Out.insert(Out.end(), Row, Row + RowData);
        Out.insert(Out.end(), RowBytes - RowData, 0);
    }
    return Out;
}

std::vector<std::uint8_t> EncodePng(const PixelRows& Picture) {
    CheckPicture(Picture);
    const std::size_t LineBytes = std::size_t(Picture.Width) * 3 + 1;
    if (std::uint64_t(LineBytes) * std::uint64_t(Picture.Height) > 0x40000000u)
        throw std::invalid_argument("picture too large for PNG");

    std::vector<std::uint8_t> Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> Header;
    PutBe32(Header, static_cast<std::uint32_t>(Picture.Width));
    PutBe32(Header, static_cast<std::uint32_t>(Picture.Height));
    Header.insert(Header.end(),
                  {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter set 0, no interlace
    PutChunk(Out, "IHDR", Header);

    // One IDAT chunk, its length filled in once the stream is complete. The rows go through
    // deflate one at a time, so a large face costs its compressed size and one row, not a second
    // copy of the picture.
    const std::size_t IdatAt = Out.size();
    PutBe32(Out, 0);
    Out.insert(Out.end(), {'I', 'D', 'A', 'T'});

    z_stream Stream{};
    // The default level: level 9 saves some 6% on a face but takes over ten times as long.
    const int Init = deflateInit(&Stream, Z_DEFAULT_COMPRESSION);
    if (Init == Z_MEM_ERROR) throw std::bad_alloc();
    if (Init != Z_OK) throw std::runtime_error("zlib cannot start compressing");
    const std::unique_ptr<z_stream, int (*)(z_stream*)> End(&Stream, deflateEnd);

    // Filter type 0 (none) on every row: a face is flat areas with anti-aliased edges, which the
    // Sub, Up, Average and Paeth filters all make larger once deflated.
    std::vector<std::uint8_t> Line(LineBytes, 0);
    std::size_t Used = Out.size();
    for (int Y = 0; Y < Picture.Height; ++Y) {
        const std::uint8_t* Row = Picture.Row(Y);
        for (int X = 0; X < Picture.Width; ++X) {
            Line[1 + 3 * X] = Row[3 * X + 2];
            Line[2 + 3 * X] = Row[3 * X + 1];
            Line[3 + 3 * X] = Row[3 * X];
        }
        const bool Last = Y + 1 == Picture.Height;
        Stream.next_in = Line.data();
        Stream.avail_in = static_cast<uInt>(LineBytes);
        int Result;
        do {
            if (Out.size() - Used < 4096) Out.resize(Used + std::max<std::size_t>(65536, Used / 2));
            Stream.next_out = Out.data() + Used;
            Stream.avail_out = static_cast<uInt>(Out.size() - Used);
            Result = deflate(&Stream, Last ? Z_FINISH : Z_NO_FLUSH);
            if (Result == Z_STREAM_ERROR) throw std::runtime_error("zlib cannot compress");
            Used = Out.size() - Stream.avail_out;
        } while (Last ? Result != Z_STREAM_END : Stream.avail_in > 0 || Stream.avail_out == 0);
    }
    Out.resize(Used);

    const std::size_t DataBytes = Used - IdatAt - 8;
    if (DataBytes > 0x7FFFFFFFu) throw std::invalid_argument("picture too large for PNG");
    for (int I = 0; I < 4; ++I) Out[IdatAt + I] = std::uint8_t(DataBytes >> (24 - 8 * I));
    PutBe32(Out, Crc32(Out.data() + IdatAt + 4, DataBytes + 4));
    PutChunk(Out, "IEND", {});
    return Out;
}

bool WriteFileReplacing(const std::string& Path, const std::vector<std::uint8_t>& Data,
                        std::string& Error) {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> Counter{0};
    const auto Stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // A short name of its own in the same folder: a target name near the file system's limit
    // still gets its temporary file, and the rename stays within one file system.
    const fs::path Temporary =
        fs::path(Path).parent_path() /
        (".mirvado-render-" +
         std::to_string(static_cast<unsigned long long>(Stamp) % 1000000007ull) + "-" +
         std::to_string(Counter++) + ".tmp");
    // Errors name the file the user asked for and say why, never the temporary file.
    const auto Fail = [&Error, &Path](int Reason) {
        Error = "cannot write " + Path + ": " + std::strerror(Reason != 0 ? Reason : EIO);
        return false;
    };

    errno = 0;
    std::FILE* File = std::fopen(Temporary.string().c_str(), "wb");
    if (!File) return Fail(errno);
    errno = 0;
    bool Ok = std::fwrite(Data.data(), 1, Data.size(), File) == Data.size();
    Ok = Ok && std::fflush(File) == 0;
    int Reason = errno;
    Ok = std::fclose(File) == 0 && Ok;
    if (Reason == 0) Reason = errno;
    std::error_code Ec;
    if (!Ok) {
        fs::remove(Temporary, Ec);
        return Fail(Reason);
    }
    fs::rename(Temporary, Path, Ec);
    if (Ec) {
        const std::string Message = Ec.message();
        fs::remove(Temporary, Ec);
        Error = "cannot write " + Path + ": " + Message;
        return false;
    }
    return true;
}
