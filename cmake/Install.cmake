# The headers, the CMake package and the pkg-config file. None of them names the prefix, so an installed tree
# may be moved. The libraries install themselves in qx_add_shared_library.
include(CMakePackageConfigHelpers)

install(DIRECTORY include/ TYPE INCLUDE)

target_include_directories(qxagentapi INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(qxagentapi PROPERTIES EXPORT_NAME AgentApi)
add_library(Qx::AgentApi ALIAS qxagentapi)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/QxAgentApi)
install(EXPORT QxAgentApiTargets NAMESPACE Qx:: FILE QxAgentApiConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(QxAgentApiConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QxAgentApiConfigVersion.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH include_from_pc ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/qxagentapi.pc.in qxagentapi.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxagentapi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
