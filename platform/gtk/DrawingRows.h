// Rows between the 24-bit layout TBitmap::ScanLine hands out (bytes blue, green, red) and
// Cairo's RGB24 pixels (a native 32-bit 0x00RRGGBB: bytes blue, green, red, unused), on the
// fastest path the processor has. The drawing layer converts with them as the halving reads a
// drawn face, the window as a tick puts its changed rectangles on the screen.
#pragma once

#include <cstdint>

namespace Gtk {

// Width pixels of a 24-bit row into a row of Cairo pixels, their unused byte zero.
void RowTo32(const std::uint8_t* Source, std::uint32_t* Target, int Width);
// Width Cairo pixels into a 24-bit row.
void RowTo24(const std::uint32_t* Source, std::uint8_t* Target, int Width);

}  // namespace Gtk
