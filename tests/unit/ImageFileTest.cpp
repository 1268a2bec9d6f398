#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

// Inflates a zlib stream made of stored blocks only, checking its framing and Adler-32.
Bytes InflateStored(const Bytes& Z, int* BlockCount) {
    Bytes Out;
    EXPECT_EQ((Z.at(0) * 256 + Z.at(1)) % 31, 0) << "zlib header check";
    EXPECT_EQ(Z.at(0) & 0x0F, 8) << "deflate";
    std::size_t At = 2;
    *BlockCount = 0;
    for (bool Last = false; !Last;) {
        const std::uint8_t Header = Z.at(At);
        Last = Header & 1;
        EXPECT_EQ(Header >> 1, 0) << "stored block";
        const std::uint16_t Length = std::uint16_t(Z.at(At + 1) | (Z.at(At + 2) << 8));
        const std::uint16_t Complement = std::uint16_t(Z.at(At + 3) | (Z.at(At + 4) << 8));
        EXPECT_EQ(std::uint16_t(~Length), Complement);
        Out.insert(Out.end(), Z.begin() + At + 5, Z.begin() + At + 5 + Length);
        At += 5 + Length;
        ++*BlockCount;
    }
    EXPECT_EQ(At + 4, Z.size());
    EXPECT_EQ(Be32(Z, At), Adler32(Out.data(), Out.size()));
    return Out;
}

TEST(EncodePng, WritesRgbScanlinesInAValidZlibStream) {
    struct Case {
        int Width, Height, Blocks;
    };
    // 2 x 3 fits one block; 200 x 200 (120200 bytes of scanlines) needs two.
    for (const Case& C : {Case{2, 3, 1}, Case{1, 1, 1}, Case{200, 200, 2}}) {
        SCOPED_TRACE(std::to_string(C.Width) + " x " + std::to_string(C.Height));
        const TestPicture P(C.Width, C.Height);
        const std::vector<PngChunk> Chunks = ReadChunks(EncodePng(P.View()));
        ASSERT_EQ(Chunks.size(), 3u);
        EXPECT_EQ(Chunks[0].Type, "IHDR");
        EXPECT_EQ(Chunks[1].Type, "IDAT");
        EXPECT_EQ(Chunks[2].Type, "IEND");
        EXPECT_TRUE(Chunks[2].Data.empty());

        const Bytes& H = Chunks[0].Data;
        ASSERT_EQ(H.size(), 13u);
        EXPECT_EQ(Be32(H, 0), std::uint32_t(C.Width));
        EXPECT_EQ(Be32(H, 4), std::uint32_t(C.Height));
        EXPECT_EQ(Bytes(H.begin() + 8, H.end()), (Bytes{8, 2, 0, 0, 0}));

        int Blocks = 0;
        const Bytes Raw = InflateStored(Chunks[1].Data, &Blocks);
        EXPECT_EQ(Blocks, C.Blocks);
        const std::size_t Stride = std::size_t(C.Width) * 3 + 1;
        ASSERT_EQ(Raw.size(), Stride * C.Height);
        for (int Y = 0; Y < C.Height; ++Y) {
            EXPECT_EQ(Raw[Y * Stride], 0) << "filter of row " << Y;
            for (int X = 0; X < C.Width; ++X) {
                const std::uint8_t* Rgb = &Raw[Y * Stride + 1 + 3 * X];
                const std::uint8_t* Bgr = &P.Rows[Y][3 * X];
                ASSERT_EQ(Rgb[0], Bgr[2]) << X << "," << Y;
                ASSERT_EQ(Rgb[1], Bgr[1]) << X << "," << Y;
                ASSERT_EQ(Rgb[2], Bgr[0]) << X << "," << Y;
            }
        }
    }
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
// does not is refused for that reason, and neither message names the temporary file.
TEST_F(WriteFileReplacingTest, NamesNearTheLengthLimitAreWrittenOrRefusedForThatReason) {
    const std::string Longest = std::string(251, 'n') + ".bmp";  // 255 bytes
    const std::filesystem::path Fits = Dir / Longest;
    if (Fits.string().size() >= 260 && std::filesystem::path::preferred_separator == '\\')
        GTEST_SKIP() << "beyond MAX_PATH";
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
