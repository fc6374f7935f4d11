# Installs each library package: the C headers, a CMake package and a .pc file.
varnok_install_package(NAME Varnok TARGETS varnok tolvtrace PC ${PROJECT_SOURCE_DIR}/cmake/varnok.pc.in
  HEADERS "varnok=${PROJECT_SOURCE_DIR}/include/varnok/varnok.h"
          "tolvtrace=${PROJECT_SOURCE_DIR}/tolvtrace/TolvTrace.h"
          "tolvtrace=${PROJECT_SOURCE_DIR}/tolvtrace/TraceLog.h"
          "tolvtrace=${PROJECT_SOURCE_DIR}/tolvtrace/TraceSettings.h")
if(TARGET skribol)
  varnok_install_package(NAME Skribol TARGETS skribol DEPENDS Varnok PC ${PROJECT_SOURCE_DIR}/cmake/skribol.pc.in
    HEADERS "skribol=${PROJECT_SOURCE_DIR}/include/skribol/skribol.h")
  # The program every editor call runs, where the installed library looks for it.
  install(TARGETS skribol_editor RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/skribol)
endif()

# The command-line host with its manual page and bash completion.
# The message code, where the installed library looks for it: beside it, in a folder of the package's own.
install(TARGETS varnok_message_library LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/varnok)
install(TARGETS varnok_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page's heading names the project's version.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/man/varnok.1)
file(READ ${PROJECT_SOURCE_DIR}/tools/man/varnok.1 VARNOK_MANUAL)
string(REGEX REPLACE "^(\\.TH [^\n]*)\"Varnok [0-9.]+\"" "\\1\"Varnok ${PROJECT_VERSION}\"" VARNOK_MANUAL
  "${VARNOK_MANUAL}")
file(WRITE ${PROJECT_BINARY_DIR}/varnok.1 "${VARNOK_MANUAL}")
install(FILES ${PROJECT_BINARY_DIR}/varnok.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/varnok.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME varnok)

# The header carries the version as numbers a host's preprocessor can test: they must be the project's.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/varnok/varnok.h)
file(STRINGS ${PROJECT_SOURCE_DIR}/include/varnok/varnok.h VARNOK_HEADER_VERSION
  REGEX "^#define VARNOK_VERSION_(MAJOR|MINOR|PATCH) ")
string(REGEX REPLACE "[^;]*_(MAJOR|MINOR|PATCH) +([0-9]+)" "\\2" VARNOK_HEADER_VERSION "${VARNOK_HEADER_VERSION}")
string(REPLACE ";" "." VARNOK_HEADER_VERSION "${VARNOK_HEADER_VERSION}")
if(NOT VARNOK_HEADER_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/varnok/varnok.h says version ${VARNOK_HEADER_VERSION}, the project ${PROJECT_VERSION}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/include/varnok/varnok.h VARNOK_HEADER_VERSION_STRING
  REGEX "^#define VARNOK_VERSION_STRING \"${PROJECT_VERSION}\"$")
if(NOT VARNOK_HEADER_VERSION_STRING)
  message(FATAL_ERROR "include/varnok/varnok.h: VARNOK_VERSION_STRING is not \"${PROJECT_VERSION}\"")
endif()
