# Cross-compiling for Windows with Debian's MinGW-w64 (the posix thread model, for std::thread).
# VARNOK_WINDOWS_ARCH is i686 (32-bit hosts) or x86_64 (64-bit hosts); VARNOK_WINDOWS_DEPS is the folder
# that scripts/windows/build-deps.sh filled for that architecture.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT VARNOK_WINDOWS_ARCH)
  set(VARNOK_WINDOWS_ARCH "$ENV{VARNOK_WINDOWS_ARCH}")
endif()
if(NOT VARNOK_WINDOWS_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "VARNOK_WINDOWS_ARCH must be i686 or x86_64, not '${VARNOK_WINDOWS_ARCH}'")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${VARNOK_WINDOWS_ARCH})
set(triplet ${VARNOK_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
# Kept in the cache, so a later configure without the variable still finds the libraries.
if(NOT VARNOK_WINDOWS_DEPS)
  set(VARNOK_WINDOWS_DEPS "$ENV{VARNOK_WINDOWS_DEPS}" CACHE PATH "the libraries built by scripts/windows/build-deps.sh")
endif()
if(VARNOK_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VARNOK_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${VARNOK_WINDOWS_DEPS}/lib/pkgconfig)
endif()
# Try-run and tests of the build run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Pass the choices on to try_compile's inner projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNOK_WINDOWS_ARCH VARNOK_WINDOWS_DEPS)
