#include "tools/ImageFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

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

std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> Table{};
    for (std::uint32_t N = 0; N < 256; ++N) {
        std::uint32_t C = N;
        for (int K = 0; K < 8; ++K) C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
        Table[N] = C;
    }
    return Table;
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
    static const std::array<std::uint32_t, 256> Table = MakeCrcTable();
    Crc = ~Crc;
    for (std::size_t I = 0; I < Size; ++I) Crc = Table[(Crc ^ Data[I]) & 0xFF] ^ (Crc >> 8);
    return ~Crc;
}

std::uint32_t Adler32(const std::uint8_t* Data, std::size_t Size) {
    constexpr std::uint32_t Modulus = 65521;
    std::uint32_t A = 1, B = 0;
    while (Size > 0) {
        // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the reduction.
        const std::size_t Run = std::min<std::size_t>(Size, 5552);
        for (std::size_t I = 0; I < Run; ++I) {
            A += Data[I];
            B += A;
        }
        A %= Modulus;
        B %= Modulus;
        Data += Run;
        Size -= Run;
    }
    return (B << 16) | A;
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
    const std::uint64_t RawBytes =
        (std::uint64_t(Picture.Width) * 3 + 1) * std::uint64_t(Picture.Height);
    if (RawBytes > 0x40000000u) throw std::invalid_argument("picture too large for PNG");

    // The scanlines as PNG wants them: filter type 0 (none) in front, then red, green, blue.
    std::vector<std::uint8_t> Raw;
    Raw.reserve(RawBytes);
    for (int Y = 0; Y < Picture.Height; ++Y) {
        const std::uint8_t* Row = Picture.Row(Y);
        Raw.push_back(0);
        for (int X = 0; X < Picture.Width; ++X) {
            Raw.push_back(Row[3 * X + 2]);
            Raw.push_back(Row[3 * X + 1]);
            Raw.push_back(Row[3 * X]);
        }
    }

    // zlib stream of stored (uncompressed) deflate blocks: simple, and always valid.
    std::vector<std::uint8_t> Z;
    Z.reserve(Raw.size() + Raw.size() / 65535 * 5 + 16);
    Z.push_back(0x78);
    Z.push_back(0x01);
    std::size_t At = 0;
    do {
        const std::size_t Length = std::min<std::size_t>(Raw.size() - At, 65535);
        const bool Last = At + Length == Raw.size();
        Z.push_back(Last ? 1 : 0);
        PutLe16(Z, static_cast<std::uint32_t>(Length));
        PutLe16(Z, static_cast<std::uint32_t>(~Length & 0xFFFF));
        Z.insert(Z.end(), Raw.begin() + At, Raw.begin() + At + Length);
        At += Length;
    } while (At < Raw.size());
    PutBe32(Z, Adler32(Raw.data(), Raw.size()));

    std::vector<std::uint8_t> Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> Header;
    PutBe32(Header, static_cast<std::uint32_t>(Picture.Width));
    PutBe32(Header, static_cast<std::uint32_t>(Picture.Height));
    Header.insert(Header.end(),
                  {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter set 0, no interlace
    PutChunk(Out, "IHDR", Header);
    PutChunk(Out, "IDAT", Z);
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
