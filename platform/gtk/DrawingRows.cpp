/*
 * Converts one row of pixels at a time between packed three-byte pixels and 32-bit ones. Each
 * public function picks its converter on its first call, by asking the processor for SSSE3, and
 * keeps that choice. The shuffle versions take four pixels a step and leave the row's end to the
 * plain loops, which also serve as the fallback.
 */
#include "platform/gtk/DrawingRows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <bit>

namespace Gtk {

namespace {

// The plain loops shift values while the shuffles move bytes: they agree only when the lowest byte
// comes first.
static_assert(std::endian::native == std::endian::little, "row conversions assume that byte order");

using To32Converter = void (*)(const std::uint8_t* S, std::uint32_t* D, int Width);
using To24Converter = void (*)(const std::uint32_t* S, std::uint8_t* D, int Width);

void To32Plain(const std::uint8_t* S, std::uint32_t* D, int Width) {
    // Bytes 10, 20, 30 (hex) become 0x00302010; a Width of zero or less writes nothing.
    for (int I = 0; I < Width; ++I, S += 3)
        D[I] = (std::uint32_t(S[2]) << 16) | (std::uint32_t(S[1]) << 8) | S[0];
}

void To24Plain(const std::uint32_t* S, std::uint8_t* D, int Width) {
    for (int I = 0; I < Width; ++I, D += 3)
        D[0] = S[I] & 0xFF, D[1] = (S[I] >> 8) & 0xFF, D[2] = (S[I] >> 16) & 0xFF;
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a shuffle, about five times the plain loops.
__attribute__((target("ssse3"))) void To32Shuffle(const std::uint8_t* S, std::uint32_t* D,
                                                  int Width) {
    // An index of -1 makes a zero byte, which clears each pixel's unused byte.
    const __m128i Spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int I = 0;
    // Each load reads 16 bytes for 12: stop while it still ends inside the row.
    for (; I + 6 <= Width; I += 4, S += 12)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(D + I),
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S)), Spread));
    // Width 10 shuffles at I = 0 and 4, leaving two pixels here.
    To32Plain(S, D + I, Width - I);
}

__attribute__((target("ssse3"))) void To24Shuffle(const std::uint32_t* S, std::uint8_t* D,
                                                  int Width) {
    // The last four bytes stored are zeros, overwritten by the next step or the tail, which then
    // has at least two pixels.
    const __m128i Pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int I = 0;
    // Each store writes 16 bytes for 12: stop while it still ends inside the row.
    for (; I + 6 <= Width; I += 4, D += 12)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(D),
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I)), Pick));
    To24Plain(S + I, D, Width - I);
}
#endif

}  // namespace

void RowTo32(const std::uint8_t* Source, std::uint32_t* Target, int Width) {
#if defined(__x86_64__) || defined(__i386__)
    static const To32Converter Convert = __builtin_cpu_supports("ssse3") ? To32Shuffle : To32Plain;
#else
    static const To32Converter Convert = To32Plain;
#endif
    Convert(Source, Target, Width);
}

void RowTo24(const std::uint32_t* Source, std::uint8_t* Target, int Width) {
#if defined(__x86_64__) || defined(__i386__)
    static const To24Converter Convert = __builtin_cpu_supports("ssse3") ? To24Shuffle : To24Plain;
#else
    static const To24Converter Convert = To24Plain;
#endif
    Convert(Source, Target, Width);
}

}  // namespace Gtk
