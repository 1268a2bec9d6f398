# 32-bit Windows, the release program. Its tests run under 32-bit Wine through qemu user-mode
# emulation (scripts/setup-wine32.sh), in a 32-bit prefix of their own inside the build folder.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MIRVADO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --arch win32 --prefix ${CMAKE_BINARY_DIR}/wineprefix32 --)
