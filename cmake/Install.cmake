# Installs each library package: the C headers, a CMake package and a .pc file.
varnok_install_package(NAME Varnok TARGETS varnok tolvtrace PC ${PROJECT_SOURCE_DIR}/cmake/varnok.pc.in
  HEADERS "varnok=${PROJECT_SOURCE_DIR}/include/varnok/varnok.h"
          "tolvtrace=${PROJECT_SOURCE_DIR}/tolvtrace/TolvTrace.h"
          "tolvtrace=${PROJECT_SOURCE_DIR}/tolvtrace/TraceLog.h"
          "tolvtrace=${PROJECT_SOURCE_DIR}/tolvtrace/TraceSettings.h")
if(TARGET skribol)
  varnok_install_package(NAME Skribol TARGETS skribol DEPENDS Varnok PC ${PROJECT_SOURCE_DIR}/cmake/skribol.pc.in
    HEADERS "skribol=${PROJECT_SOURCE_DIR}/include/skribol/skribol.h")
endif()
