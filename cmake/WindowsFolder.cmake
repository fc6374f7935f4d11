# The Windows build's deliverable: one folder per architecture with every DLL a host needs, the headers and
# the import libraries, packed as a zip beside it. A host copies the folder next to its program.
#
# The editor program is built for 64-bit Windows only (Qt 6 supports nothing else): the x86_64 build makes a
# folder of the program and all it loads, which goes into its own folder beside the library and into the i686
# folder as editor64\ (VARNOK_WINDOWS_EDITOR names it there).
set(VARNOK_WINDOWS_FOLDER ${PROJECT_BINARY_DIR}/varnok-windows-${CMAKE_SYSTEM_PROCESSOR})
set(fill ${CMAKE_COMMAND} -DTRIPLET=${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32 -DOBJDUMP=${CMAKE_OBJDUMP})
set(editor_into "")
set(editor_target "")
if(TARGET skribol_editor)
  set(VARNOK_WINDOWS_EDITOR_FOLDER ${PROJECT_BINARY_DIR}/skribol-editor-${CMAKE_SYSTEM_PROCESSOR})
  set(qt ${VARNOK_WINDOWS_QT})
  add_custom_target(windows_editor_folder ALL
    COMMAND ${fill} -DFOLDER=${VARNOK_WINDOWS_EDITOR_FOLDER}
            "-DSEARCH=${VARNOK_WINDOWS_DEPS}/bin$<SEMICOLON>${qt}/bin"
            "-DLIBRARIES=$<TARGET_FILE:skribol_editor>$<SEMICOLON>$<TARGET_FILE:tolvtrace>"
            "-DPLUGINS=${qt}/plugins$<SEMICOLON>platforms/qwindows.dll$<SEMICOLON>styles/qwindowsvistastyle.dll$<SEMICOLON>imageformats/qjpeg.dll$<SEMICOLON>imageformats/qgif.dll$<SEMICOLON>imageformats/qico.dll"
            "-DDATA=${qt}/translations/qtbase_de.qm=translations$<SEMICOLON>${qt}/translations/qt_de.qm=translations$<SEMICOLON>${qt}/share/hunspell/de_DE.aff=dictionaries$<SEMICOLON>${qt}/share/hunspell/de_DE.dic=dictionaries"
            -P ${PROJECT_SOURCE_DIR}/cmake/WindowsFolderFill.cmake
    DEPENDS skribol_editor tolvtrace
    VERBATIM)
  set(editor_into "-DEDITOR=${VARNOK_WINDOWS_EDITOR_FOLDER}=.")
  set(editor_target windows_editor_folder)
else()
  set(VARNOK_WINDOWS_EDITOR "" CACHE PATH "the 64-bit editor folder that the x86_64 build made, for editor64")
  if(VARNOK_WINDOWS_EDITOR)
    if(NOT EXISTS ${VARNOK_WINDOWS_EDITOR}/skribol-editor.exe)
      message(FATAL_ERROR "VARNOK_WINDOWS_EDITOR: no skribol-editor.exe in ${VARNOK_WINDOWS_EDITOR}")
    endif()
    set(editor_into "-DEDITOR=${VARNOK_WINDOWS_EDITOR}=editor64")
  endif()
endif()
add_custom_target(windows_folder ALL
  COMMAND ${fill} -DFOLDER=${VARNOK_WINDOWS_FOLDER} -DSEARCH=${VARNOK_WINDOWS_DEPS}/bin
          -DLIBRARIES=$<TARGET_FILE:varnok>$<SEMICOLON>$<TARGET_FILE:tolvtrace>$<SEMICOLON>$<TARGET_FILE:skribol>
          -DIMPORTS=$<TARGET_LINKER_FILE:varnok>$<SEMICOLON>$<TARGET_LINKER_FILE:skribol>
          -DHEADERS=${PROJECT_SOURCE_DIR}/include/varnok/varnok.h$<SEMICOLON>${PROJECT_SOURCE_DIR}/include/skribol/skribol.h
          -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DLICENSES=${PROJECT_SOURCE_DIR}/licenses/windows
          ${editor_into}
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsFolderFill.cmake
  DEPENDS varnok tolvtrace skribol ${editor_target}
  VERBATIM)
