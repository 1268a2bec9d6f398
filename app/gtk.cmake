# The Linux program `mirvado`: the same TfrmMain over the GTK platform layer.
# Included from app/CMakeLists.txt.

# main() lives with the platform's forms; it is compiled into the executable so that it is
# always linked, whatever the static libraries' order.
add_executable(mirvado ${PROJECT_SOURCE_DIR}/platform/gtk/FormsEntry.cpp)
# The platform layer and the program's modules call each other both ways: let the linker
# revisit the archives.
target_link_libraries(mirvado PRIVATE
  "$<LINK_GROUP:RESCAN,mirvado_app,mirvado_clock,mirvado_settings,mirvado_toolbox,mirvado_forms_native,mirvado_system_native,mirvado_platform_core>")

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
