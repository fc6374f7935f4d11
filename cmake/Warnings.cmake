# Project-wide warning and sanitizer flags, applied per target through varnok_project_options().
add_library(varnok_project_options INTERFACE)
target_compile_options(varnok_project_options INTERFACE -Wall -Wextra -Wpedantic)
# Failure descriptions and traces name a source file: relative to the tree, not the build machine's path.
target_compile_options(varnok_project_options INTERFACE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
if(VARNOK_WERROR)
  target_compile_options(varnok_project_options INTERFACE -Werror)
  # GCC 12 at -O3 reports std::string's own insert as overlapping (GCC bug 105651, also 105329) wherever a
  # literal is put before a string: warned about, not fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(varnok_project_options INTERFACE -Wno-error=restrict)
  endif()
endif()
if(VARNOK_SANITIZE)
  target_compile_options(varnok_project_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(varnok_project_options INTERFACE -fsanitize=address,undefined)
endif()
if(VARNOK_FUZZ)
  # Coverage for libFuzzer in every library; the fuzz targets link the fuzzer's main themselves.
  target_compile_options(varnok_project_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # clang puts the sanitizer runtimes into the executable only: a shared library leaves their symbols open.
  target_link_options(varnok_project_options INTERFACE -fsanitize=address,undefined -Wl,-z,undefs)
endif()
