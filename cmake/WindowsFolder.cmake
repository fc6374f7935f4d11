# The Windows build's deliverable: one folder per architecture with every DLL a host needs, the header and
# the import library, packed as a zip beside it. A host copies the folder next to its program.
set(VARNOK_WINDOWS_FOLDER ${PROJECT_BINARY_DIR}/varnok-windows-${CMAKE_SYSTEM_PROCESSOR})
add_custom_target(windows_folder ALL
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${VARNOK_WINDOWS_FOLDER} -DDEPS=${VARNOK_WINDOWS_DEPS}
          -DTRIPLET=${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32 -DOBJDUMP=${CMAKE_OBJDUMP}
          -DLIBRARIES=$<TARGET_FILE:varnok>$<SEMICOLON>$<TARGET_FILE:tolvtrace>
          -DIMPORT=$<TARGET_LINKER_FILE:varnok>
          -DHEADER=${PROJECT_SOURCE_DIR}/include/varnok/varnok.h
          -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DLICENSES=${PROJECT_SOURCE_DIR}/licenses/windows
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsFolderFill.cmake
  DEPENDS varnok tolvtrace
  VERBATIM)
