cmake_minimum_required(VERSION 3.25)
# Fills the Windows folder: the libraries, every DLL they load that is not Windows' own (found in the
# dependency folder or the MinGW runtime), the headers, the import libraries and the licences; then packs it as a
# zip.
#   cmake -DFOLDER= -DDEPS= -DTRIPLET= -DOBJDUMP= -DLIBRARIES= -DIMPORTS= -DHEADERS= -DLICENSE= -DLICENSES=
#         -P WindowsFolderFill.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
file(GLOB runtime_dirs /usr/lib/gcc/${TRIPLET}/*-posix)
set(search ${DEPS}/bin ${runtime_dirs} /usr/${TRIPLET}/lib)

set(pending ${LIBRARIES})
set(done "")
while(pending)
  list(POP_FRONT pending dll)
  get_filename_component(name ${dll} NAME)
  string(TOLOWER ${name} key)
  if(key IN_LIST done)
    continue()
  endif()
  list(APPEND done ${key})
  file(COPY ${dll} DESTINATION ${FOLDER})
  execute_process(COMMAND ${OBJDUMP} -p ${dll} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${table}")
  foreach(line ${imports})
    string(REGEX REPLACE "DLL Name: " "" import "${line}")
    string(TOLOWER ${import} import_key)
    if(import_key IN_LIST done)
      continue()
    endif()
    # Windows' own DLLs are found nowhere here: the host's system has them.
    set(found "")
    foreach(dir ${search} ${FOLDER})
      if(EXISTS ${dir}/${import})
        set(found ${dir}/${import})
        break()
      endif()
    endforeach()
    if(found)
      list(APPEND pending ${found})
    endif()
  endforeach()
endwhile()
file(COPY ${IMPORTS} ${LICENSE} DESTINATION ${FOLDER})
# The headers side by side: each finds the other in the folder, as a host includes them from there.
foreach(header ${HEADERS})
  get_filename_component(name ${header} NAME)
  file(READ ${header} text)
  string(REPLACE "#include <varnok/varnok.h>" "#include \"varnok.h\"" text "${text}")
  file(WRITE ${FOLDER}/${name} "${text}")
endforeach()
# The licences of the libraries that go with it, and where their sources are.
file(COPY ${LICENSES}/ DESTINATION ${FOLDER}/licenses)

get_filename_component(parent ${FOLDER} DIRECTORY)
get_filename_component(base ${FOLDER} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${base}.zip --format=zip ${base}
  WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
