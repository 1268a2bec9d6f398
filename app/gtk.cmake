# The Linux program `mirvado`: the same TfrmMain over the GTK platform layer.
# Included from app/CMakeLists.txt.

add_executable(mirvado Entry.cpp)
target_link_libraries(mirvado PRIVATE mirvado_app)

# The window icon, drawn at build time beside the executable, where the program looks for it.
set(MIRVADO_ICON_SCRIPT ${PROJECT_SOURCE_DIR}/tools/make-icon.py)
set(MIRVADO_ICON_PNG ${CMAKE_CURRENT_BINARY_DIR}/mirvado.png)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${MIRVADO_ICON_PNG}
  COMMAND Python3::Interpreter ${MIRVADO_ICON_SCRIPT} --png 48 ${MIRVADO_ICON_PNG}
  DEPENDS ${MIRVADO_ICON_SCRIPT}
  COMMENT "Drawing the window icon"
  VERBATIM)
add_custom_target(mirvado_icon ALL DEPENDS ${MIRVADO_ICON_PNG})
add_dependencies(mirvado mirvado_icon)
install(FILES ${MIRVADO_ICON_PNG} DESTINATION share/icons/hicolor/48x48/apps)

include(GNUInstallDirs)
install(TARGETS mirvado RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# tools/ is configured after app/, so the renderer is installed by its file, not its target.
install(PROGRAMS $<TARGET_FILE:mirvado-render> DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/mirvado.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
