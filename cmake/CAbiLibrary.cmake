# A shared library with a C ABI: only the names its version script lists leave it, every symbol it uses is
# resolved at link time, it carries a SONAME, and a test lists what it exports.
#
#   varnok_c_abi_library(TARGET MAP <version script> EXPORTS <regex over demangled names>
#                        DEFINE_SYMBOL <macro set while building> [DEF <module-definition file>])
#
# On Windows a DEF file, where given, alone names the exports, undecorated (no @N of stdcall); a library
# without one exports what it marks __declspec(dllexport).
function(varnok_c_abi_library target)
  cmake_parse_arguments(ARG "" "MAP;EXPORTS;DEFINE_SYMBOL;DEF" "" ${ARGN})
  if(WIN32)
    set_target_properties(${target} PROPERTIES DEFINE_SYMBOL ${ARG_DEFINE_SYMBOL} PREFIX "")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    if(ARG_DEF)
      target_sources(${target} PRIVATE ${ARG_DEF})
      target_link_options(${target} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
    endif()
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    DEFINE_SYMBOL ${ARG_DEFINE_SYMBOL}
    INSTALL_RPATH "$ORIGIN")
  # The version script alone decides what leaves: static archives linked in may export their share of it.
  target_link_options(${target} PRIVATE -Wl,--no-undefined
    -Wl,--version-script=${ARG_MAP})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_MAP})
  set_property(GLOBAL APPEND PROPERTY VARNOK_C_ABI_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY VARNOK_C_ABI_EXPORTS_${target} "${ARG_EXPORTS}")
endfunction()

# One test per library made above: it exports what its pattern allows and nothing of the standard library,
# libcurl, GMime or Qt.
function(varnok_c_abi_export_tests checker)
  get_property(libraries GLOBAL PROPERTY VARNOK_C_ABI_LIBRARIES)
  foreach(target ${libraries})
    get_property(pattern GLOBAL PROPERTY VARNOK_C_ABI_EXPORTS_${target})
    add_test(NAME host.${target}_exports_only_its_interface
      COMMAND ${checker} $<TARGET_FILE:${target}> "${pattern}")
    set_tests_properties(host.${target}_exports_only_its_interface PROPERTIES LABELS host)
  endforeach()
endfunction()

# Installs libraries as one CMake package (find_package(NAME) -> NAME::target) and a .pc file.
#   varnok_install_package(NAME <Package> TARGETS ... HEADERS <dir=file;...> PC <template> [DEPENDS <Package>])
function(varnok_install_package)
  cmake_parse_arguments(ARG "" "NAME;PC;DEPENDS" "TARGETS;HEADERS" ${ARGN})
  include(CMakePackageConfigHelpers)
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${ARG_NAME})
  foreach(target ${ARG_TARGETS})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${target})
  endforeach()
  install(TARGETS ${ARG_TARGETS} EXPORT ${ARG_NAME}Targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  foreach(header ${ARG_HEADERS})
    string(REPLACE "=" ";" folder_and_file "${header}")
    list(GET folder_and_file 0 subdir)
    list(GET folder_and_file 1 file)
    install(FILES ${file} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${subdir})
  endforeach()
  install(EXPORT ${ARG_NAME}Targets NAMESPACE ${ARG_NAME}:: FILE ${ARG_NAME}Targets.cmake DESTINATION ${package_dir})
  set(PACKAGE_NAME ${ARG_NAME})
  set(PACKAGE_DEPENDS ${ARG_DEPENDS})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${PROJECT_BINARY_DIR}/${ARG_NAME}Config.cmake INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/${ARG_NAME}ConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/${ARG_NAME}Config.cmake ${PROJECT_BINARY_DIR}/${ARG_NAME}ConfigVersion.cmake
    DESTINATION ${package_dir})

  # The .pc file finds the prefix from its own place, so an installed tree can be moved; a system package names
  # its prefix, so pkg-config recognises the system folders and prints no flags for them.
  if(VARNOK_RELOCATABLE_PC)
    file(RELATIVE_PATH VARNOK_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
    string(REGEX REPLACE "/$" "" VARNOK_PC_PREFIX "${VARNOK_PC_PREFIX}")
    set(VARNOK_PC_PREFIX "\${pcfiledir}/${VARNOK_PC_PREFIX}")
  else()
    set(VARNOK_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  endif()
  get_filename_component(pc_name ${ARG_PC} NAME_WE)
  configure_file(${ARG_PC} ${PROJECT_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc_name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
