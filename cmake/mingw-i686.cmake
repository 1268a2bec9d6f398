# 32-bit Windows, the release program. Its tests run under 32-bit Wine through qemu user-mode
# emulation (scripts/setup-wine32.sh), in a 32-bit prefix of their own inside the build folder.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MIRVADO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Floating point in SSE2 registers, as on x86-64, instead of the x87's 80-bit ones. With the x87
# a double kept in a register has more bits than the same value once stored, so one time of day
# compared unequal to itself depending on where the compiler spilled it, and the 32-bit program
# computed other hand positions and millisecond roundings than the 64-bit one. Every processor
# that runs a supported Windows has SSE2 (Windows 8 and later require it). A compile option
# rather than an initial flag, so that an existing build folder picks it up when reconfigured
# (-mstackrealign follows from it on this target: callbacks from Windows may come with a stack
# aligned to 4 bytes only).
add_compile_options(-msse2 -mfpmath=sse)

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --arch win32 --prefix ${CMAKE_BINARY_DIR}/wineprefix32 --)
