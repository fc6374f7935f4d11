# The Windows build's deliverable: one folder per architecture with every DLL a host needs, the headers and
# the import libraries, packed as a zip beside it. A host copies the folder next to its program.
set(VARNOK_WINDOWS_FOLDER ${PROJECT_BINARY_DIR}/varnok-windows-${CMAKE_SYSTEM_PROCESSOR})
add_custom_target(windows_folder ALL
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${VARNOK_WINDOWS_FOLDER} -DDEPS=${VARNOK_WINDOWS_DEPS}
          -DTRIPLET=${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32 -DOBJDUMP=${CMAKE_OBJDUMP}
          -DLIBRARIES=$<TARGET_FILE:varnok>$<SEMICOLON>$<TARGET_FILE:tolvtrace>$<SEMICOLON>$<TARGET_FILE:skribol>
          -DIMPORTS=$<TARGET_LINKER_FILE:varnok>$<SEMICOLON>$<TARGET_LINKER_FILE:skribol>
          -DHEADERS=${PROJECT_SOURCE_DIR}/include/varnok/varnok.h$<SEMICOLON>${PROJECT_SOURCE_DIR}/include/skribol/skribol.h
          -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DLICENSES=${PROJECT_SOURCE_DIR}/licenses/windows
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsFolderFill.cmake
  DEPENDS varnok tolvtrace skribol
  VERBATIM)
