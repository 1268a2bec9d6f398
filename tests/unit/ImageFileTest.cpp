#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <zlib.h>

#include "tools/ImageFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint8_t* Data(const char* Text) { return reinterpret_cast<const std::uint8_t*>(Text); }

std::uint32_t Le32(const Bytes& B, std::size_t At) {
    return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (std::uint32_t(B[At + 3]) << 24);
}
std::uint16_t Le16(const Bytes& B, std::size_t At) {
    return std::uint16_t(B[At] | (B[At + 1] << 8));
}
std::uint32_t Be32(const Bytes& B, std::size_t At) {
    return (std::uint32_t(B[At]) << 24) | (B[At + 1] << 16) | (B[At + 2] << 8) | B[At + 3];
}

// A picture whose every byte says where it is: blue = x, green = y, red = x + 16 y + 100.
struct TestPicture {
    int Width, Height;
    std::vector<Bytes> Rows;
    TestPicture(int W, int H) : Width(W), Height(H), Rows(H, Bytes(std::size_t(W) * 3)) {
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                Rows[Y][3 * X] = std::uint8_t(X);
                Rows[Y][3 * X + 1] = std::uint8_t(Y);
                Rows[Y][3 * X + 2] = std::uint8_t(X + 16 * Y + 100);
            }
    }
    // Random bytes instead: next to nothing for deflate to shorten.
    TestPicture(int W, int H, std::uint32_t Seed) : Width(W), Height(H), Rows(H) {
        std::mt19937 Random(Seed);
        for (Bytes& Row : Rows)
            for (int I = 0; I < 3 * W; ++I) Row.push_back(std::uint8_t(Random()));
    }
    PixelRows View() const {
        return {Width, Height, [this](int Y) { return Rows.at(std::size_t(Y)).data(); }};
    }
};

TEST(Checksums, MatchTheKnownValues) {
    EXPECT_EQ(Crc32(Data("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(Data(""), 0), 0u);
    EXPECT_EQ(Crc32(Data("IEND"), 4), 0xAE426082u);
    // Continuing a CRC over a second piece gives the CRC of the whole.
    EXPECT_EQ(Crc32(Data("6789"), 4, Crc32(Data("12345"), 5)), 0xCBF43926u);

    EXPECT_EQ(Adler32(Data("Wikipedia"), 9), 0x11E60398u);
    EXPECT_EQ(Adler32(Data(""), 0), 1u);
}

TEST(Checksums, AdlerStaysExactOverLongInputs) {
    // Long runs of 0xFF are where deferred reduction would overflow if it waited too long.
    const Bytes Ones(100000, 0xFF);
    std::uint64_t A = 1, B = 0;
    for (std::uint8_t V : Ones) {
        A = (A + V) % 65521;
        B = (B + A) % 65521;
    }
    EXPECT_EQ(Adler32(Ones.data(), Ones.size()), std::uint32_t((B << 16) | A));
}

TEST(ImageFormatForPath, GoesByTheExtensionInAnyCase) {
    struct Case {
        const char* Path;
        ImageFormat Expected;
    };
    const Case Cases[] = {
        {"face.bmp", ImageFormat::Bmp},
        {"FACE.BMP", ImageFormat::Bmp},
        {"dir/face.Png", ImageFormat::Png},
        {"C:\\dir\\face.png", ImageFormat::Png},
        {"face", ImageFormat::Unknown},
        {"face.gif", ImageFormat::Unknown},
        {"facebmp", ImageFormat::Unknown},
        {"face.bmp.tmp", ImageFormat::Unknown},
        {"dir.png/face", ImageFormat::Unknown},
        {"dir.bmp\\face", ImageFormat::Unknown},
        {"", ImageFormat::Unknown},
        {"face.pngx", ImageFormat::Unknown},
    };
    for (const Case& C : Cases) EXPECT_EQ(ImageFormatForPath(C.Path), C.Expected) << C.Path;
}

TEST(EncodeBmp, WritesHeadersAndBottomUpPaddedRows) {
    const TestPicture P(3, 2);  // rows of 9 bytes, padded to 12
    const Bytes File = EncodeBmp(P.View());
    ASSERT_EQ(File.size(), 54u + 2 * 12);
    EXPECT_EQ(File[0], 'B');
    EXPECT_EQ(File[1], 'M');
    EXPECT_EQ(Le32(File, 2), File.size());
    EXPECT_EQ(Le32(File, 10), 54u);  // pixels offset
    EXPECT_EQ(Le32(File, 14), 40u);  // info header size
    EXPECT_EQ(Le32(File, 18), 3u);
    EXPECT_EQ(Le32(File, 22), 2u);  // positive: bottom-up
    EXPECT_EQ(Le16(File, 26), 1u);
    EXPECT_EQ(Le16(File, 28), 24u);
    EXPECT_EQ(Le32(File, 30), 0u);  // uncompressed
    EXPECT_EQ(Le32(File, 34), 24u);

    for (int FileRow = 0; FileRow < 2; ++FileRow) {
        const int Y = 1 - FileRow;
        const std::size_t At = 54 + std::size_t(FileRow) * 12;
        EXPECT_TRUE(std::equal(P.Rows[Y].begin(), P.Rows[Y].end(), File.begin() + At))
            << "row " << Y;
        EXPECT_EQ(File[At + 9], 0);
        EXPECT_EQ(File[At + 10], 0);
        EXPECT_EQ(File[At + 11], 0);
    }
}

struct PngChunk {
    std::string Type;
    Bytes Data;
};

// Splits a PNG into its chunks, checking every CRC on the way.
std::vector<PngChunk> ReadChunks(const Bytes& File) {
    std::vector<PngChunk> Chunks;
    const Bytes Signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(Signature.begin(), Signature.end(), File.begin()));
    std::size_t At = 8;
    while (At + 12 <= File.size()) {
        const std::uint32_t Length = Be32(File, At);
        if (At + 12 + Length > File.size()) break;
        PngChunk C{std::string(File.begin() + At + 4, File.begin() + At + 8),
                   Bytes(File.begin() + At + 8, File.begin() + At + 8 + Length)};
        EXPECT_EQ(Crc32(File.data() + At + 4, Length + 4), Be32(File, At + 8 + Length))
            << "CRC of " << C.Type;
        Chunks.push_back(std::move(C));
        At += 12 + Length;
    }
    EXPECT_EQ(At, File.size()) << "bytes after the last chunk";
    return Chunks;
}

// Inflates a whole zlib stream with nothing after it, checking its trailer against Adler32 too.
Bytes Inflate(const Bytes& Z) {
    z_stream Stream{};
    EXPECT_EQ(inflateInit(&Stream), Z_OK);
    Bytes Out(1 << 16);
    Stream.next_in = const_cast<std::uint8_t*>(Z.data());
    Stream.avail_in = static_cast<uInt>(Z.size());
    int Result = Z_OK;
    while (Result == Z_OK) {
        if (Stream.total_out == Out.size()) Out.resize(Out.size() * 2);
        Stream.next_out = Out.data() + Stream.total_out;
        Stream.avail_out = static_cast<uInt>(Out.size() - Stream.total_out);
        Result = inflate(&Stream, Z_NO_FLUSH);
    }
    EXPECT_EQ(Result, Z_STREAM_END) << (Stream.msg ? Stream.msg : "stream cut short");
    EXPECT_EQ(Stream.avail_in, 0u) << "bytes after the zlib stream";
    Out.resize(Stream.total_out);
    inflateEnd(&Stream);
    if (Z.size() >= 4) {
        EXPECT_EQ(Be32(Z, Z.size() - 4), Adler32(Out.data(), Out.size()));
    }
    return Out;
}

// Undoes PNG's row filters (any of the five, as a reader must) on scanlines of Stride bytes,
// filter byte first, 3 bytes a pixel; returns the rows without their filter bytes.
std::vector<Bytes> Unfilter(const Bytes& Raw, std::size_t Stride) {
    std::vector<Bytes> Rows;
    Bytes Previous(Stride - 1, 0);
    for (std::size_t At = 0; At + Stride <= Raw.size(); At += Stride) {
        const int Filter = Raw[At];
        EXPECT_LE(Filter, 4) << "filter type of row " << Rows.size();
        Bytes Row(Raw.begin() + At + 1, Raw.begin() + At + Stride);
        for (std::size_t I = 0; I < Row.size(); ++I) {
            const int A = I >= 3 ? Row[I - 3] : 0, B = Previous[I],
                      C = I >= 3 ? Previous[I - 3] : 0;
            const int P = A + B - C, Pa = std::abs(P - A), Pb = std::abs(P - B),
                      Pc = std::abs(P - C);
            const int Predictor[] = {0, A, B, (A + B) / 2,
                                     Pa <= Pb && Pa <= Pc ? A : (Pb <= Pc ? B : C)};
            Row[I] = std::uint8_t(Row[I] + Predictor[std::min(Filter, 4)]);
        }
        Rows.push_back(Row);
        Previous = std::move(Row);
    }
    return Rows;
}

// Reads a PNG back as a strict reader would: signature, chunk CRCs, IHDR first, the IDAT chunks
// together, IEND last and empty, one complete zlib stream holding exactly the scanlines, and
// rows equal to the picture's in red, green, blue order.
void ExpectPngHolds(const Bytes& File, const TestPicture& P) {
    const std::vector<PngChunk> Chunks = ReadChunks(File);
    ASSERT_GE(Chunks.size(), 3u);
    EXPECT_EQ(Chunks.front().Type, "IHDR");
    EXPECT_EQ(Chunks.back().Type, "IEND");
    EXPECT_TRUE(Chunks.back().Data.empty());
    Bytes Z;
    for (std::size_t I = 1; I + 1 < Chunks.size(); ++I) {
        EXPECT_EQ(Chunks[I].Type, "IDAT") << "chunk " << I;
        Z.insert(Z.end(), Chunks[I].Data.begin(), Chunks[I].Data.end());
    }

    const Bytes& H = Chunks[0].Data;
    ASSERT_EQ(H.size(), 13u);
    EXPECT_EQ(Be32(H, 0), std::uint32_t(P.Width));
    EXPECT_EQ(Be32(H, 4), std::uint32_t(P.Height));
    EXPECT_EQ(Bytes(H.begin() + 8, H.end()), (Bytes{8, 2, 0, 0, 0}));

    const std::size_t Stride = std::size_t(P.Width) * 3 + 1;
    const Bytes Raw = Inflate(Z);
    ASSERT_EQ(Raw.size(), Stride * P.Height);
    const std::vector<Bytes> Rows = Unfilter(Raw, Stride);
    for (int Y = 0; Y < P.Height; ++Y)
        for (int X = 0; X < P.Width; ++X) {
            const std::uint8_t* Rgb = &Rows[Y][3 * X];
            const std::uint8_t* Bgr = &P.Rows[Y][3 * X];
            ASSERT_EQ(Rgb[0], Bgr[2]) << X << "," << Y;
            ASSERT_EQ(Rgb[1], Bgr[1]) << X << "," << Y;
            ASSERT_EQ(Rgb[2], Bgr[0]) << X << "," << Y;
        }
}

TEST(EncodePng, WritesRgbScanlinesAStrictReaderReadsBack) {
    struct Case {
        const char* Name;
        TestPicture Picture;
    };
    // Random pixels deflate to more than the encoder's first output buffer: it has to grow, more
    // than once, in the middle of a row.
    const Case Cases[] = {
        {"2 x 3", TestPicture(2, 3)},
        {"1 x 1", TestPicture(1, 1)},
        {"200 x 200", TestPicture(200, 200)},
        {"1 x 300", TestPicture(1, 300)},
        {"random 300 x 300", TestPicture(300, 300, 7)},
        {"random 4000 x 2", TestPicture(4000, 2, 8)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ExpectPngHolds(EncodePng(C.Picture.View()), C.Picture);
    }
}

// The point of deflating: a face is mostly flat colour. Stored, this picture takes 480 KB.
TEST(EncodePng, DeflatesAFlatPictureToUnderTwoKilobytes) {
    TestPicture P(400, 400);
    for (Bytes& Row : P.Rows) std::fill(Row.begin(), Row.end(), 0xCC);
    const Bytes File = EncodePng(P.View());
    ExpectPngHolds(File, P);
    EXPECT_LT(File.size(), 2048u);
}

TEST(Encoders, RefuseAnEmptyPicture) {
    const TestPicture P(2, 2);
    for (PixelRows Rows : {PixelRows{0, 2, P.View().Row}, PixelRows{2, 0, P.View().Row},
                           PixelRows{-1, 2, P.View().Row}, PixelRows{2, 2, nullptr}}) {
        EXPECT_THROW(EncodeBmp(Rows), std::invalid_argument);
        EXPECT_THROW(EncodePng(Rows), std::invalid_argument);
    }
}

class WriteFileReplacingTest : public testing::Test {
protected:
    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() /
              ("mirvado-imagefile-" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    static std::string Read(const std::filesystem::path& Path) {
        std::ifstream In(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> Names;
        for (const auto& Entry : std::filesystem::directory_iterator(Dir))
            Names.push_back(Entry.path().filename().string());
        return Names;
    }

    std::filesystem::path Dir;
};

TEST_F(WriteFileReplacingTest, CreatesAndReplacesTheFileWithNothingLeftBeside) {
    const std::string Path = (Dir / "face.bmp").string();
    std::string Error;
    ASSERT_TRUE(WriteFileReplacing(Path, Bytes{'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'}, Error))
        << Error;
    EXPECT_EQ(Read(Path), "old data");
    ASSERT_TRUE(WriteFileReplacing(Path, Bytes{'n', 'e', 'w'}, Error)) << Error;
    EXPECT_EQ(Read(Path), "new");
    EXPECT_EQ(Files(), std::vector<std::string>{"face.bmp"});
}

TEST_F(WriteFileReplacingTest, FailsWithAReasonAndWritesNothingWhenTheFolderIsMissing) {
    const std::string Path = (Dir / "missing" / "face.bmp").string();
    std::string Error;
    EXPECT_FALSE(WriteFileReplacing(Path, Bytes{1, 2, 3}, Error));
    EXPECT_EQ(Error, "cannot write " + Path + ": " + std::strerror(ENOENT));
    EXPECT_TRUE(Files().empty());
}

// The temporary file has a short name of its own: a name the file system takes is written, one it
// does not is refused for that reason, and neither message names the temporary file. The longest
// name a folder takes is 255 bytes; on Windows the whole path is limited too, to MAX_PATH (260
// characters with the terminating NUL), so there the name fills the path up to that.
TEST_F(WriteFileReplacingTest, NamesNearTheLengthLimitAreWrittenOrRefusedForThatReason) {
    std::size_t Room = 255;
    if (std::filesystem::path::preferred_separator == '\\')
        Room = std::min<std::size_t>(Room, 259 - (Dir.string().size() + 1));
    // Far longer than the temporary file's own name; one made from the target's would not fit.
    ASSERT_GE(Room, 64u) << Dir;
    const std::string Longest = std::string(Room - 4, 'n') + ".bmp";
    const std::filesystem::path Fits = Dir / Longest;
    std::string Error;
    EXPECT_TRUE(WriteFileReplacing(Fits.string(), Bytes{1, 2, 3}, Error)) << Error;
    EXPECT_EQ(Files(), std::vector<std::string>{Longest});

    const std::string TooLong = (Dir / (std::string(300, 'n') + ".bmp")).string();
    EXPECT_FALSE(WriteFileReplacing(TooLong, Bytes{1, 2, 3}, Error));
    EXPECT_EQ(Error.rfind("cannot write " + TooLong + ": ", 0), 0u) << Error;
    EXPECT_EQ(Error.find(".tmp"), std::string::npos) << Error;
    EXPECT_EQ(Files(), std::vector<std::string>{Longest});
}

TEST_F(WriteFileReplacingTest, KeepsTheOldFileWhenTheTargetCannotBeReplaced) {
    // A folder in the target's place cannot be replaced by a file.
    const std::filesystem::path Target = Dir / "face.png";
    std::filesystem::create_directory(Target);
    std::string Error;
    EXPECT_FALSE(WriteFileReplacing(Target.string(), Bytes{1, 2, 3}, Error));
    EXPECT_EQ(Error.rfind("cannot write " + Target.string() + ": ", 0), 0u) << Error;
    EXPECT_GT(Error.size(), ("cannot write " + Target.string() + ": ").size()) << Error;
    EXPECT_TRUE(std::filesystem::is_directory(Target));
    EXPECT_EQ(Files(), std::vector<std::string>{"face.png"});
}

}  // namespace
