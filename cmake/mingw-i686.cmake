# 32-bit Windows, the release program. Its executables cannot run on these machines, so there is
# no emulator: they are built and inspected only.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MIRVADO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
