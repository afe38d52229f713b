# What all of the project's own code is compiled with.
add_library(qx_internal INTERFACE)
target_include_directories(qx_internal INTERFACE
  ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/generated)
target_compile_definitions(qx_internal INTERFACE QX_BUILDING_LIBRARY)

# One folder's code as a static library. The shared libraries are assembled from these, and the tests link
# them directly to reach what is not exported.
function(qx_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS;PRIVATE_LINKS")
  add_library(${name} STATIC ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC qx_internal ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
endfunction()

# A shipped library: lib<name>.so or <name>.dll. It exports what its sources mark for export and nothing else.
function(qx_add_shared_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  add_library(${name} SHARED ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE qx_internal ${arg_LINKS})
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_options(${name} PRIVATE LINKER:--exclude-all-symbols)
    target_link_libraries(${name} PRIVATE qx_runtime_clean_up)
  else()
    set(version_script ${PROJECT_SOURCE_DIR}/cmake/HideStandardLibrary.map)
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
      INSTALL_RPATH $ORIGIN LINK_DEPENDS ${version_script})
    # As in a DLL, the library's calls of its own exported functions cannot be diverted, and are direct.
    target_link_options(${name} PRIVATE LINKER:--version-script=${version_script} LINKER:-Bsymbolic-functions)
    if(NOT QX_SANITIZE)
      target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()
  endif()
  install(TARGETS ${name} EXPORT QxAgentApiTargets)
endfunction()
