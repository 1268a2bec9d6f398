# Shared part of the two MinGW-w64 toolchains. The including file sets MIRVADO_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model gives the full C++ thread library (GoogleTest relies on it); with the
# static link below its winpthread part goes into the executable, not beside it as a DLL.
foreach(_lang C CXX)
  if(_lang STREQUAL "C")
    set(_tool gcc)
  else()
    set(_tool g++)
  endif()
  find_program(_compiler NAMES ${MIRVADO_MINGW_TRIPLET}-${_tool}-posix ${MIRVADO_MINGW_TRIPLET}-${_tool}
               NO_CACHE REQUIRED)
  set(CMAKE_${_lang}_COMPILER ${_compiler})
  unset(_compiler)
endforeach()
find_program(CMAKE_RC_COMPILER NAMES ${MIRVADO_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${MIRVADO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wide-character Windows API throughout. A target with a wWinMain links with -municode itself.
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE")

# One self-contained executable: no libgcc, libstdc++ or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The PE header's time stamp is zero, not the moment of linking: two builds of one commit give
# the same bytes. A link option rather than an initial flag, so that an existing build folder
# picks it up when reconfigured.
add_link_options(LINKER:--no-insert-timestamp)
