# Run by CPack once it has made the package, still in its own folder, before it copies it out
# (CPACK_POST_BUILD_SCRIPTS). Takes the builder's traces out of the package, and writes
# SHA256SUMS of the release files (the programs and the package) into the build folder, named as
# from there:
#   sha256sum -c SHA256SUMS
include(${CPACK_MIRVADO_RELEASE_PROGRAMS})

set(Sums "")
foreach(Program IN LISTS MirvadoReleasePrograms)
  file(SHA256 ${Program} Hash)
  file(RELATIVE_PATH Name ${CPACK_PACKAGE_DIRECTORY} ${Program})
  string(APPEND Sums "${Hash}  ${Name}\n")
endforeach()

foreach(Package IN LISTS CPACK_PACKAGE_FILES)
  # What CPack takes from the builder: in the ZIP user and group ids and the time zone, in the
  # Debian package the umask.
  execute_process(
    COMMAND ${CPACK_MIRVADO_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/normalize-package.py
      $ENV{SOURCE_DATE_EPOCH} ${Package}
    RESULT_VARIABLE Failed)
  if(Failed)
    message(FATAL_ERROR "normalize-package.py could not rewrite ${Package}")
  endif()
  file(SHA256 ${Package} Hash)
  get_filename_component(Name ${Package} NAME)
  string(APPEND Sums "${Hash}  ${Name}\n")
endforeach()

file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${Sums}")
