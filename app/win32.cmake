# The Windows program: the entry point, the main block and the resources (icon, manifest, version).
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The icon is drawn at build time, so the tree holds no opaque binary.
set(MIRVADO_ICON ${CMAKE_CURRENT_BINARY_DIR}/Mirvado.ico)
add_custom_command(
  OUTPUT ${MIRVADO_ICON}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make-icon.py --ico ${MIRVADO_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-icon.py
  COMMENT "Drawing the program icon"
  VERBATIM)
set_source_files_properties(Mirvado.rc PROPERTIES
  OBJECT_DEPENDS "${MIRVADO_ICON};${CMAKE_CURRENT_SOURCE_DIR}/Mirvado.manifest")

add_executable(Mirvado WIN32
  Entry.cpp
  Mirvado.rc
  ${MIRVADO_ICON})
target_include_directories(Mirvado PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
set_target_properties(Mirvado PROPERTIES OUTPUT_NAME Mirvado)
target_link_libraries(Mirvado PRIVATE mirvado_app)
