# Installs the libraries, the C header, a CMake package (find_package(Varnok) -> Varnok::varnok) and varnok.pc.
include(CMakePackageConfigHelpers)

set(VARNOK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varnok)

# libvarnok finds libtolvtrace beside itself wherever the prefix lies.
set_target_properties(varnok PROPERTIES INSTALL_RPATH "$ORIGIN" EXPORT_NAME varnok)
set_target_properties(tolvtrace PROPERTIES EXPORT_NAME tolvtrace)

install(TARGETS varnok tolvtrace EXPORT VarnokTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvtrace)
install(FILES ${PROJECT_SOURCE_DIR}/include/varnok/varnok.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnok)

install(EXPORT VarnokTargets NAMESPACE Varnok:: FILE VarnokTargets.cmake DESTINATION ${VARNOK_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VarnokConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VarnokConfig.cmake INSTALL_DESTINATION ${VARNOK_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VarnokConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VarnokConfig.cmake ${PROJECT_BINARY_DIR}/VarnokConfigVersion.cmake
  DESTINATION ${VARNOK_PACKAGE_DIR})

# The .pc file finds the prefix from its own place, so an installed tree can be moved.
file(RELATIVE_PATH VARNOK_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VARNOK_PC_TO_PREFIX "${VARNOK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/varnok.pc.in ${PROJECT_BINARY_DIR}/varnok.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/varnok.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
