# A filter or logger plug-in: a shared object named after its deliverable ("Dropwell.so"), loaded
# with local symbols, exporting only DllGetClassObject and DllCanUnloadNow.
function(xpsdrv_plugin name)
  cmake_parse_arguments(PLUGIN "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${PLUGIN_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_link_libraries(${name} PRIVATE ${PLUGIN_LIBRARIES} xpsplatform)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin-exports.map
    -Wl,--no-undefined)
endfunction()
