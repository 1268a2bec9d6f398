# Run by CPack once the files are installed into its staging folder, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS). The package takes its modes from the staged files and folders.
# install() sets the files' modes itself, but the folders it makes carry the builder's umask
# (made with mkdir, which the umask trims, even with CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS):
# each becomes 0755 here.
file(GLOB_RECURSE Staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(Path IN ITEMS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" LISTS Staged)
  if(IS_DIRECTORY "${Path}" AND NOT IS_SYMLINK "${Path}")
    file(CHMOD "${Path}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
