# What a person installs: on Linux a Debian package of the program, on Windows a ZIP with the
# program and a short read-me. Built by the `package` target:
#   cmake --build --preset linux --target package    ->  build/linux/mirvado_1.20-1_amd64.deb
#   cmake --build --preset win32 --target package    ->  build/win32/Mirvado-1.20-win32.zip
# Included last from the top-level CMakeLists.txt, once every target exists.

set(MIRVADO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PACKAGE_VENDOR "The Mirvado authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small analog desktop clock")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Two builds of one commit give the same release files, byte for byte (scripts/reproduce.sh):
# - CPack stamps every member of the package with SOURCE_DATE_EPOCH, which PackageEpoch.cmake
#   sets for it when the caller has not;
# - PackageModes.cmake gives the staged folders fixed modes, whatever the builder's umask;
# - PackageFinish.cmake takes out of the package what CPack takes from the builder (in the ZIP
#   user and group ids and time zone, in the Debian package's ar members the umask) and writes
#   SHA256SUMS of the release files into the build folder.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageEpoch.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageModes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageFinish.cmake)
set(CPACK_MIRVADO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_MIRVADO_CHANGELOG ${MIRVADO_PACKAGING_DIR}/linux/changelog.Debian.in)
set(CPACK_MIRVADO_PYTHON ${Python3_EXECUTABLE})
set(CPACK_MIRVADO_RELEASE_PROGRAMS ${CMAKE_BINARY_DIR}/packaging/ReleasePrograms.cmake)

if(MIRVADO_PLATFORM STREQUAL "gtk")
  include(GNUInstallDirs)
  find_program(MIRVADO_GZIP gzip REQUIRED)
  set(Out ${CMAKE_BINARY_DIR}/packaging)

  # Icons in the hicolor theme, drawn at each size rather than scaled.
  set(MIRVADO_PACKAGE_FILES)
  foreach(Size 16 32 48)
    set(Icon ${Out}/icons/${Size}x${Size}/mirvado.png)
    add_custom_command(
      OUTPUT ${Icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${Out}/icons/${Size}x${Size}
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make-icon.py --png ${Size} ${Icon}
      DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-icon.py
      VERBATIM)
    list(APPEND MIRVADO_PACKAGE_FILES ${Icon})
    install(FILES ${Icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${Size}x${Size}/apps)
  endforeach()

  # Manual pages and the Debian changelog are shipped compressed, without a time stamp, so the
  # same sources give the same bytes.
  set(MIRVADO_DEB_VERSION ${PROJECT_VERSION}-1)
  set(MIRVADO_MAINTAINER "The Mirvado authors <mirvado@example.org>")
  configure_file(${MIRVADO_PACKAGING_DIR}/linux/changelog.Debian.in ${Out}/changelog.Debian @ONLY)
  foreach(Page mirvado.1 mirvado-render.1 changelog.Debian)
    if(Page STREQUAL "changelog.Debian")
      set(Source ${Out}/changelog.Debian)
    else()
      set(Source ${MIRVADO_PACKAGING_DIR}/linux/${Page})
    endif()
    add_custom_command(
      OUTPUT ${Out}/${Page}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${Source} ${Out}/${Page}.copy
      COMMAND ${MIRVADO_GZIP} -9 -n -f -S .gz.tmp ${Out}/${Page}.copy
      COMMAND ${CMAKE_COMMAND} -E rename ${Out}/${Page}.copy.gz.tmp ${Out}/${Page}.gz
      DEPENDS ${Source}
      VERBATIM)
    list(APPEND MIRVADO_PACKAGE_FILES ${Out}/${Page}.gz)
  endforeach()
  add_custom_target(mirvado_package_files ALL DEPENDS ${MIRVADO_PACKAGE_FILES})

  install(TARGETS mirvado mirvado-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(MirvadoReleasePrograms mirvado mirvado-render)
  install(FILES ${MIRVADO_PACKAGING_DIR}/linux/org.mirvado.Mirvado.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${MIRVADO_PACKAGING_DIR}/linux/org.mirvado.Mirvado.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${Out}/mirvado.1.gz ${Out}/mirvado-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${MIRVADO_PACKAGING_DIR}/linux/copyright ${Out}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirvado)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME mirvado)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIRVADO_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends: from the shared libraries the two programs actually link (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # CPack puts the summary first itself.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Mirvado shows one analog clock face in a small window, redrawn every
second. A right-click menu sets the size, one of seven colour schemes,
the window's transparency, always on top and a position lock; drag the
face to move the window, double-click it to centre it. Every choice is
kept in an INI file. mirvado-render draws the same face into a BMP or
PNG file.")
elseif(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
  install(TARGETS Mirvado RUNTIME DESTINATION .)
  set(MirvadoReleasePrograms Mirvado mirvado-render)
  # Read in Notepad: Windows line ends.
  configure_file(${MIRVADO_PACKAGING_DIR}/windows/README.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Mirvado)
  # The files sit at the top of the archive: unpacked, the folder holds Mirvado.exe itself.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()

# The programs beside the package in SHA256SUMS, where the build put them.
list(TRANSFORM MirvadoReleasePrograms REPLACE ".+" "$<TARGET_FILE:\\0>")
file(GENERATE OUTPUT ${CPACK_MIRVADO_RELEASE_PROGRAMS}
  CONTENT "set(MirvadoReleasePrograms \"${MirvadoReleasePrograms}\")\n")

include(CPack)
