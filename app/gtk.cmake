# The Linux program `mirvado`: the same TfrmMain over the GTK platform layer.
# Included from app/CMakeLists.txt.

add_executable(mirvado Entry.cpp)
target_link_libraries(mirvado PRIVATE mirvado_app)

# The window icon, drawn at build time beside the executable: a build tree's own, where the icon
# theme does not have it.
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
# What is installed, and where: cmake/Packaging.cmake.
