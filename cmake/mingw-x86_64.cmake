# 64-bit Windows: the same program, whose tests run under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MIRVADO_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# CTest starts every test executable through Wine, in a prefix of its own inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --prefix ${CMAKE_BINARY_DIR}/wineprefix --)
